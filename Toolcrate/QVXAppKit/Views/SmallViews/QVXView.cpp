#include "Views/SmallViews/QVXView.h"

QVXView::QVXView(QWidget* parent)
    : QWidget(parent)
{
}

#include "moc_QVXView.cpp"
