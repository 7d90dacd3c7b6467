#include "Views/SmallViews/QVXView.h"

QVXView::QVXView(QWidget* parent)
    : QWidget(parent)
{
}
