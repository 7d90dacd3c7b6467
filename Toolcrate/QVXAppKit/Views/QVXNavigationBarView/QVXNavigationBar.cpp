#include "Views/QVXNavigationBarView/QVXNavigationBar.h"
