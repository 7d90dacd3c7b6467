#pragma once
// The navigation bar as a class of its own, for views that hold a bar rather than a bar view.
#include "Views/QVXNavigationBarView/QVXNavigationBarView.h"

class QVXNavigationBar : public QVXNavigationBarView {
    Q_OBJECT
public:
    using QVXNavigationBarView::QVXNavigationBarView;
};
