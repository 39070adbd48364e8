// Completion and decision handlers as the platform hands them out. Like WebKit's, each must be
// called exactly once: a second call, or none before the last copy is dropped, stops the process.
#pragma once

#include "standin/foundation/object.h"

#include <functional>
#include <memory>
#include <string>
#include <type_traits>

namespace standin {

namespace detail {
struct Once {
  std::string what;
  bool called = false;
  ~Once() {
    if (!called) fail("the completion handler of " + what + " was never called");
  }
};
} // namespace detail

// A new block (owned by the caller: release it with bridge::releaseBlock) that runs `fn` once.
template <class... A>
Block onceHandler(const std::string& what, std::type_identity_t<std::function<void(A...)>> fn) {
  auto once = std::make_shared<detail::Once>();
  once->what = what;
  return bridge::makeBlock<void, A...>([once, fn](A... args) {
    if (once->called) fail("the completion handler of " + once->what + " was called twice");
    once->called = true;
    fn(args...);
  });
}

} // namespace standin
