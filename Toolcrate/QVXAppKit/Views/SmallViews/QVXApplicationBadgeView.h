#pragma once
// A large, faded badge of the running application: its icon, its name and its web address,
// centred in the view, as a quiet backdrop for an empty window. Clicking it opens the address.
//
// The name is "CFBundleName" and the address "QVXApplicationURL" of the main bundle's
// information. The icon is the application's window icon, or the framework's generic
// application icon when the application has none.
#include <QIcon>
#include <QRectF>
#include <QString>
#include <QWidget>

class QVXApplicationBadgeView : public QWidget {
    Q_OBJECT
public:
    explicit QVXApplicationBadgeView(QWidget* parent = nullptr);

    // The address shown and opened: "QVXApplicationURL", else defaultProductURL().
    QString productURL() const;
    // The name shown: "CFBundleName", else the application's display name.
    QString appName() const;
    static QString defaultProductURL();

    bool isPressed() const { return mClicked; }

    // Where the three parts are drawn, in the view's coordinates.
    struct Layout {
        QRectF icon;
        QRectF name;
        QRectF address;
    };
    Layout badgeLayout() const;

    // The side of the square the icon is drawn in.
    static constexpr qreal IconSize = 128;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QFont nameFont() const;
    QFont addressFont() const;
    QIcon icon() const;
    void openProductURL();

    bool mClicked = false;
};
