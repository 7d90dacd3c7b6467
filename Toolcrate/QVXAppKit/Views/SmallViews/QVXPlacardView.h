#pragma once
// A view that shows one line of text centred both ways, optionally on a background with a
// light-gray line along its bottom edge. Views show short messages in one ("No value").
//
// Until they are set there is no background, no colours, no text and no font: the text is
// then black in the application's standard font, and a drawn background is white.
#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

#include <optional>

class QVXPlacardView : public QWidget {
    Q_OBJECT
public:
    explicit QVXPlacardView(QWidget* parent = nullptr);

    // A null string means no text: nothing but the background is drawn.
    QString string() const { return mText; }
    void setString(const QString& text);

    // An invalid colour means none (black text, white background).
    QColor textColor() const { return mTextColor; }
    void setTextColor(const QColor& color);
    QColor backgroundColor() const { return mBackgroundColor; }
    void setBackgroundColor(const QColor& color);

    // No font means the application's standard font.
    std::optional<QFont> textFont() const { return mTextFont; }
    void setTextFont(const std::optional<QFont>& font);

    bool drawsBackground() const { return mDrawBackground; }
    void setDrawsBackground(bool drawsBackground);

    // Opaque exactly when it draws its background; otherwise what lies behind shows through.
    bool isOpaque() const { return mDrawBackground; }
    bool isFlipped() const { return true; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool mDrawBackground = false;
    QColor mBackgroundColor;
    QString mText;
    QColor mTextColor;
    std::optional<QFont> mTextFont;
};
