// Runs the window's Qt Test classes: all of them, or the one named first.
#include <QApplication>
#include <QTest>

#include <cstdio>

#include "tests/window/TestRegistry.h"

namespace lq::test {

std::map<std::string, TTestFactory>& TestClasses() {
  static std::map<std::string, TTestFactory> classes;
  return classes;
}

}  // namespace lq::test

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  auto& classes = lq::test::TestClasses();
  std::string only;
  if (argc > 1 && argv[1][0] != '-') {
    only = argv[1];
    if (classes.count(only) == 0) {
      std::fprintf(stderr, "no test class %s\n", argv[1]);
      return 2;
    }
    // The class name is ours, not Qt Test's.
    for (int i = 1; i + 1 < argc; ++i)
      argv[i] = argv[i + 1];
    --argc;
  }
  int failures = 0;
  for (const auto& [name, factory] : classes) {
    if (!only.empty() && name != only) continue;
    std::unique_ptr<QObject> test = factory();
    failures += QTest::qExec(test.get(), argc, argv);
  }
  return failures == 0 ? 0 : 1;
}
