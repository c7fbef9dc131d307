/*
 * Orders the classes by repeatedly taking the lowest-indexed class whose needs have all been
 * placed, kept in a min-heap, so ties go to the class listed first. A class's own index among its
 * needs is ignored and repeated needs count once. If classes are left over, they form at least one
 * cycle, and describeCycle walks from the first of them to name it. On failure the order is
 * emptied.
 */
#include "romimage/builder/static_initializer_order.h"

#include <algorithm>
#include <functional>
#include <queue>
#include <utility>

namespace zarn::romimage {

namespace {

// Among classes that could not be ordered each one still needs another of them; following
// those needs from the first of them must come back round. Answers the cycle as text.
std::string describeCycle(const std::vector<InitializationNode>& classes, const std::vector<bool>& placed) {
  // An unplaced class still waits on some unplaced class other than itself, so each step finds a
  // next class and the walk must revisit one. The lowest such need is taken. Example: A needs B, B
  // needs C and C needs B gives path A, B, C; B repeats, so the text is "B -> C -> B".
  uint32_t start = 0;
  while (placed[start]) ++start;
  std::vector<uint32_t> path;
  std::vector<int64_t> seenAt(classes.size(), -1);
  uint32_t at = start;
  while (seenAt[at] < 0) {
    seenAt[at] = static_cast<int64_t>(path.size());
    path.push_back(at);
    uint32_t next = UINT32_MAX;
    for (uint32_t need : classes[at].needs) {
      if (need != at && !placed[need]) next = std::min(next, need);
    }
    at = next;
  }
  std::string text;
  for (size_t i = static_cast<size_t>(seenAt[at]); i < path.size(); ++i) text += classes[path[i]].name + " -> ";
  return text + classes[at].name;
}

}  // namespace

InitializationOrder orderStaticInitializers(const std::vector<InitializationNode>& classes) {
  InitializationOrder result;
  uint32_t n = static_cast<uint32_t>(classes.size());
  std::vector<uint32_t> waitingFor(n, 0);
  std::vector<std::vector<uint32_t>> neededBy(n);
  for (uint32_t i = 0; i < n; ++i) {
    // Duplicates are removed so that each need raises waitingFor once, matching the single
    // decrease it gets through neededBy.
    std::vector<uint32_t> needs = classes[i].needs;
    std::sort(needs.begin(), needs.end());
    needs.erase(std::unique(needs.begin(), needs.end()), needs.end());
    for (uint32_t need : needs) {
      // An index outside the input stops the whole ordering, and the order stays empty.
      if (need >= n) {
        result.error = "static initialiser order: " + classes[i].name + " needs class #" +
                       std::to_string(need) + ", which the image does not have";
        return result;
      }
      // A class may use itself while it initialises.
      if (need == i) continue;
      ++waitingFor[i];
      neededBy[need].push_back(i);
    }
  }

  std::priority_queue<uint32_t, std::vector<uint32_t>, std::greater<uint32_t>> ready;
  for (uint32_t i = 0; i < n; ++i) {
    if (waitingFor[i] == 0) ready.push(i);
  }
  std::vector<bool> placed(n, false);
  while (!ready.empty()) {
    uint32_t next = ready.top();
    ready.pop();
    placed[next] = true;
    result.order.push_back(next);
    for (uint32_t dependent : neededBy[next]) {
      if (--waitingFor[dependent] == 0) ready.push(dependent);
    }
  }
  if (result.order.size() != n) {
    result.error = "static initialisers cannot be ordered; these classes need each other: " +
                   describeCycle(classes, placed);
    // A partial order is not returned.
    result.order.clear();
  }
  return result;
}

ImageBlock writeStaticInitializerList(std::string label, const std::vector<ImageAddress>& initializers) {
  ImageBlock block(std::move(label), 4);
  for (const ImageAddress& code : initializers) block.putAddress(code);
  // A 0 word ends the list.
  block.put32(0);
  return block;
}

}  // namespace zarn::romimage
