// Reads an archive's inventory and, given a tree an extract run unpacked from it, compares the
// two: for measuring the inventory's cost against the archivers' own runs (inventory.sh) and for
// running it over archives found elsewhere. Prints the problem or the differences, one a line;
// exits 0 when complete (and equal), 1 when the reader stopped or found differences, 2 when it
// does not recognise the archive. With -n, reads the inventory of each ARCHIVE in one process, as
// the program would, and prints how many were complete.
#include <cstdio>
#include <string>

#include "proof/archive_inventory.h"

int main(int argc, char** argv) {
  if (argc > 2 && std::string(argv[1]) == "-n") {
    int complete = 0;
    for (int i = 2; i < argc; ++i)
      complete += ReadArchiveInventory(argv[i]).Status == InventoryStatus::kComplete ? 1 : 0;
    std::printf("%d of %d complete\n", complete, argc - 2);
    return complete == argc - 2 ? 0 : 1;
  }
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: inventory_check ARCHIVE [TREE] | inventory_check -n ARCHIVE...\n");
    return 64;
  }
  const ArchiveInventory inventory = ReadArchiveInventory(argv[1]);
  if (inventory.Status != InventoryStatus::kComplete) {
    std::printf("%s\n", inventory.Problem.c_str());
    return inventory.Status == InventoryStatus::kNotRecognised ? 2 : 1;
  }
  if (argc == 2) {
    std::printf("%zu members\n", inventory.Members.size());
    return 0;
  }
  std::size_t total = 0;
  for (const std::string& text : CompareInventoryWithTree(inventory, argv[2], 20, total))
    std::printf("%s\n", text.c_str());
  if (total > 20)
    std::printf("and %zu more\n", total - 20);
  return total == 0 ? 0 : 1;
}
