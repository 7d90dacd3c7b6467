#pragma once
// The background of a navigation bar: a left cap, a middle piece and a right cap from the
// framework's artwork ("NavigationBarLeft", "NavigationBarMiddle", "NavigationBarRight").
// The caps keep their widths and stretch in height; the middle piece fills the rest.
// The bar's controls (popups, buttons) are ordinary child widgets placed by its owner.
#include <QImage>
#include <QWidget>

class QVXNavigationBarView : public QWidget {
    Q_OBJECT
public:
    explicit QVXNavigationBarView(QWidget* parent = nullptr);

    bool isOpaque() const { return true; }

    // The three pieces, loaded once for the whole process and kept. Raises the kit's
    // parameter assertion when a piece of artwork is missing.
    struct Images {
        QImage left;
        QImage middle;
        QImage right;
    };
    static const Images& images();

protected:
    void paintEvent(QPaintEvent* event) override;
};
