#pragma once
// The real system behind the password services: libraries from the system
// directory only, and a component's faults turned into errors.
#include "rules/PasswordServices.h"

tessellon::TPasswordPlatform& SystemPasswordPlatform();
