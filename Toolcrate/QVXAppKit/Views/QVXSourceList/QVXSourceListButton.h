#pragma once
// Small image buttons placed below a source list.
//
// QVXSourceListButton shows its image as any button does while enabled; disabled, it shows
// the image named after its own with "_Disabled" appended (the image of an "Add" button turns
// into "Add_Disabled"), and nothing when there is no such image. Images are looked up by name
// among the program's resources, then the framework's artwork.
//
// QVXSourceListPopUpButton acts the moment it is pressed (it usually opens a menu): it shows
// itself pressed, sends its action and emits clicked(), and lets go again. There is no
// tracking and nothing happens on release.
#include <QImage>
#include <QPointer>
#include <QPushButton>
#include <QString>

class QVXSourceListButton : public QPushButton {
    Q_OBJECT
public:
    explicit QVXSourceListButton(QWidget* parent = nullptr);
    ~QVXSourceListButton() override;

    // The name of the button's image; setting it shows that image as the button's icon.
    QString imageName() const { return m_imageName; }
    void setImageName(const QString& name);

    // The image drawn while disabled: "<image name>_Disabled"; null when there is none.
    QImage disabledImage() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_imageName;
};

class QVXSourceListPopUpButton : public QPushButton {
    Q_OBJECT
public:
    explicit QVXSourceListPopUpButton(QWidget* parent = nullptr);
    ~QVXSourceListPopUpButton() override;

    // The action sent on the press by its selector name ("showActionMenu:"), with the button
    // as sender: to the target when it has one that responds, else along the responder chain.
    QString action() const { return m_action; }
    void setAction(const QString& action) { m_action = action; }
    QObject* target() const { return m_target; }
    void setTarget(QObject* target) { m_target = target; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_action;
    QPointer<QObject> m_target;
};
