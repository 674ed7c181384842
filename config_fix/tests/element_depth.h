// The deepest element of a TinyXML tree (root element = 1), walked without recursion: the tests and the fuzz
// target compare it with what the pre-scan counted.
#pragma once
#include <algorithm>
#include <utility>
#include <vector>

#include <tinyxml.h>

namespace gamefix::test {

inline int DeepestElement(const TiXmlNode& top) {
  int deepest = 0;
  std::vector<std::pair<const TiXmlNode*, int>> pending{{&top, 0}};
  while (!pending.empty()) {
    const auto [node, depth] = pending.back();
    pending.pop_back();
    for (const TiXmlNode* child = node->FirstChild(); child != nullptr; child = child->NextSibling()) {
      if (child->ToElement() == nullptr) continue;
      deepest = std::max(deepest, depth + 1);
      pending.emplace_back(child, depth + 1);
    }
  }
  return deepest;
}

}  // namespace gamefix::test
