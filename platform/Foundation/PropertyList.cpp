#include "Foundation/PropertyList.h"
