// Stand-in for a per-thread component system: this platform has none, so
// initialising and releasing it only keep a per-thread count.
#pragma once

namespace lq {

namespace detail {
inline thread_local int g_componentSystemDepth = 0;
}  // namespace detail

// Always succeeds; each successful call must be balanced by one
// UninitializeComponentSystem on the same thread.
inline bool InitializeComponentSystem() {
  ++detail::g_componentSystemDepth;
  return true;
}

inline void UninitializeComponentSystem() {
  if (detail::g_componentSystemDepth > 0) --detail::g_componentSystemDepth;
}

// How many initialisations of this thread are not yet released; lets tests
// check that every initialisation was balanced.
inline int ComponentSystemDepthForTesting() {
  return detail::g_componentSystemDepth;
}

}  // namespace lq
