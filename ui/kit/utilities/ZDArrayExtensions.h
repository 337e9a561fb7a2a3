// Sequence helpers of the interface (the platform array class's extensions), over std::vector.
//
// Threads: any.
#pragma once

#include <QString>
#include <algorithm>
#include <cstddef>
#include <vector>

namespace zd::ui {

template <typename T, typename F>
[[nodiscard]] auto mapArrayWithIndex(std::vector<T> const& items, F const& f) {
  std::vector<decltype(f(items.front(), std::size_t{0}))> result;
  result.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    result.push_back(f(items[i], i));
  }
  return result;
}

template <typename T, typename F>
[[nodiscard]] auto mapArray(std::vector<T> const& items, F const& f) {
  return mapArrayWithIndex(items, [&f](T const& item, std::size_t) { return f(item); });
}

template <typename T, typename F>
[[nodiscard]] std::vector<T> filterArrayWithIndex(std::vector<T> const& items, F const& f) {
  std::vector<T> result;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (f(items[i], i)) {
      result.push_back(items[i]);
    }
  }
  return result;
}

template <typename T, typename F>
[[nodiscard]] std::vector<T> filterArray(std::vector<T> const& items, F const& f) {
  return filterArrayWithIndex(items, [&f](T const& item, std::size_t) { return f(item); });
}

template <typename T, typename F>
void foreachItem(std::vector<T> const& items, F const& f) {
  for (auto const& item : items) {
    f(item);
  }
}

// Stops at the first element for which the closure answers false.
template <typename T, typename F>
void foreachStoppable(std::vector<T> const& items, F const& f) {
  for (auto const& item : items) {
    if (!f(item)) {
      return;
    }
  }
}

// Sorted by case-insensitive comparison.
[[nodiscard]] inline std::vector<QString> stringSortedArray(std::vector<QString> items) {
  std::stable_sort(items.begin(), items.end(),
                   [](QString const& a, QString const& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
  return items;
}

// Appends each element of other the array does not hold yet, in other's order.
template <typename T, typename C>
void unionObjects(std::vector<T>& items, C const& other) {
  for (auto const& item : other) {
    if (std::find(items.begin(), items.end(), item) == items.end()) {
      items.push_back(item);
    }
  }
}

} // namespace zd::ui
