/*
 * A ControllerBase subclass with its own meta-object, reusing the base constructors unchanged.
 */
#pragma once

#include "app/controller/controllerbase.h"

namespace vorta {

class DialogController : public ControllerBase {
    Q_OBJECT
public:
    using ControllerBase::ControllerBase;
};

}  // namespace vorta
