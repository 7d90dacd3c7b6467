#pragma once
// A plain view with one reserved field for subclasses; it adds no behaviour.
#include <QWidget>

class QVXView : public QWidget {
    Q_OBJECT
public:
    explicit QVXView(QWidget* parent = nullptr);

protected:
    void* mShadowValues = nullptr;
};
