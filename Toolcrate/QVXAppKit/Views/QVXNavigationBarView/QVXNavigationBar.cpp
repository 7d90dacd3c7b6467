#include "Views/QVXNavigationBarView/QVXNavigationBar.h"

#include "moc_QVXNavigationBar.cpp"
