#pragma once
// The scripting-component holders live with the services that take them (the progress scopes,
// the source texts of values); the language layer builds on them under this name.

#include "services/COSAComponent.h"
