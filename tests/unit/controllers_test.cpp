/*
 * Checks that the controller registry names the field at fault in the ControllerError it throws,
 * both when an unset field is read and when a field that is already set is set again.
 */
#include "app/connection/controllers.h"
#include "app/base/dependencyregistry.h"
#include "app/connection/globalcontroller.h"

#include <gtest/gtest.h>

using namespace vorta;

TEST(ControllersRegistry, ReadingAnUnsetFieldNamesIt)
{
    Controllers registry;
    try {
        registry.global();
        FAIL() << "reading an unset field must fail";
    } catch (const ControllerError &error) {
        EXPECT_NE(std::string(error.what()).find("global"), std::string::npos);
    }
}

TEST(ControllersRegistry, SettingASetFieldNamesIt)
{
    Controllers registry;
    GlobalController global;
    registry.setGlobal(&global);
    // The first set stores the pointer as given, so the getter hands back that same object.
    EXPECT_EQ(&registry.global(), &global);
    try {
        registry.setGlobal(&global);
        FAIL() << "setting a field twice must fail";
    } catch (const ControllerError &error) {
        EXPECT_NE(std::string(error.what()).find("global"), std::string::npos);
    }
}
