// hxc::makeShared and hxc::make: two-phase creation (shared allocation, then safeInit or init
// returning an error) with the error handed back, or logged and fatal.
//
// Stateless templates; safe on any thread as long as the created type's initialiser is.
#pragma once

#include <cstddef>
#include <memory>
#include <tuple>
#include <typeinfo>
#include <utility>

#include "common/core/BaseError.h"
#include "common/core/Streams.h"

namespace hxc {

namespace creation_detail {

template <typename T, typename Tuple, std::size_t... I>
std::shared_ptr<BaseError<>> initialise(T& object, Tuple&& arguments, std::index_sequence<I...>) {
  if constexpr (requires { object.safeInit(std::get<I>(std::forward<Tuple>(arguments))...); }) {
    return object.safeInit(std::get<I>(std::forward<Tuple>(arguments))...);
  } else {
    return object.init(std::get<I>(std::forward<Tuple>(arguments))...);
  }
}

} // namespace creation_detail

// Allocates a T, calls its safeInit (or init) with every argument but the last, and stores the
// result in the last argument, a std::shared_ptr<BaseError<>>&: null and the object on success,
// the error and a null object on failure.
template <typename T, typename... Arguments>
[[nodiscard]] std::shared_ptr<T> makeShared(Arguments&&... arguments) {
  static_assert(sizeof...(Arguments) >= 1, "the last argument is the error out-parameter");
  auto all = std::forward_as_tuple(std::forward<Arguments>(arguments)...);
  constexpr std::size_t count = sizeof...(Arguments) - 1;
  std::shared_ptr<BaseError<>>& error = std::get<count>(all);
  auto object = std::make_shared<T>();
  error = creation_detail::initialise(*object, std::move(all), std::make_index_sequence<count>());
  if (error) {
    return nullptr;
  }
  return object;
}

// As makeShared, but a failure logs "Failed to create instance of " with the type's run-time
// name and the error to hxc::cerr and panics.
template <typename T, typename... Arguments>
std::shared_ptr<T> make(Arguments&&... arguments) {
  std::shared_ptr<BaseError<>> error;
  auto object = makeShared<T>(std::forward<Arguments>(arguments)..., error);
  if (!object) {
    cerr << "Failed to create instance of " << typeid(T).name() << ": " << error << '\n';
    cerr.flush();
    cerr.flush();
    panic(error);
  }
  return object;
}

} // namespace hxc
