#include "driver/driver.h"

int main(int argc, char** argv) {
  StartServices(argc, argv);
  RunDriver();
}
