#include "Platform/Object/QOModule.h"

#include "Platform/Object/QOObject.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

TEST(QOModule, ALoadedModulesClassesAreFoundByName) {
    EXPECT_EQ(QOClass::Lookup("RovanTestModuleClass"), nullptr);
    void* module = QOLoadModule(ROVAN_TEST_CLASS_MODULE);
    ASSERT_NE(module, nullptr);
    const QOClass* cls = QOClass::Lookup("RovanTestModuleClass");
    ASSERT_NE(cls, nullptr);
    EXPECT_EQ(cls->superclass(), QOObject::Class());
    // Loading it again is the same module, and the class stays the one registered.
    EXPECT_EQ(QOLoadModule(ROVAN_TEST_CLASS_MODULE), module);
    EXPECT_EQ(QOClass::Lookup("RovanTestModuleClass"), cls);
    // A function the module does not define is none, and the reason names it.
    std::string reason;
    EXPECT_EQ(QOModuleFunction(module, "RovanTestNoSuchFunction", &reason), nullptr);
    EXPECT_NE(reason.find("RovanTestNoSuchFunction"), std::string::npos) << reason;
    EXPECT_EQ(QOModuleFunction(nullptr, "RovanTestNoSuchFunction"), nullptr);
}

TEST(QOModule, WhatCannotBeLoadedAnswersNull) {
    rovantest::TempDir dir;
    const struct {
        const char* name;
        std::string path;
    } cases[] = {
        {"no path", ""},
        {"missing file", (dir / "missing.so").string()},
        {"not a module", dir.file("text.so", "not a shared object").string()},
        // Every symbol is bound at load: a missing function refuses the module now, not at a call.
        {"a function nothing defines", ROVAN_TEST_UNBOUND_MODULE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string reason;
        EXPECT_EQ(QOLoadModule(c.path.c_str(), &reason), nullptr);
        EXPECT_FALSE(reason.empty());
    }
    EXPECT_EQ(QOLoadModule(nullptr), nullptr);
    EXPECT_EQ(QOClass::Lookup("RovanTestUnboundModuleClass"), nullptr);
}

} // namespace
