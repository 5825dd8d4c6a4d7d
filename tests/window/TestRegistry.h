// Registration of the window's Qt Test classes, so that one executable runs
// them all or, given a class name as its first argument, only that one.
#pragma once

#include <QObject>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace lq::test {

using TTestFactory = std::function<std::unique_ptr<QObject>()>;

std::map<std::string, TTestFactory>& TestClasses();

struct TRegisterTest {
  TRegisterTest(const char* name, TTestFactory factory) { TestClasses().emplace(name, std::move(factory)); }
};

}  // namespace lq::test

#define LQ_REGISTER_WINDOW_TEST(Class) \
  static const ::lq::test::TRegisterTest kRegister##Class(#Class, [] { return std::make_unique<Class>(); })
