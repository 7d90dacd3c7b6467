#pragma once
// The demo's document: a page of text in a printable window. It opens edited, so that Quit
// asks whether to save it; Page Setup and Print work on its window.
#include "AppKit/Document.h"
#include "AppKit/TextView.h"
#include "Application/QVXDirector.h"

#include <QPointer>

class DemoDocument : public AppKit::Document {
    Q_OBJECT
public:
    explicit DemoDocument(QObject* parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString& text) { m_text = text; }

    bool readFromData(const QByteArray& data, const QString& type, QString* error) override;
    QByteArray dataOfType(const QString& type, QString* error) override;
    QStringList writableTypes() const override;
    QString fileNameExtensionForType(const QString& type) const override;
    void makeWindowControllers() override;

private:
    QString m_text;
};

class DemoDocumentDirector : public QVXDirector {
    Q_OBJECT
public:
    explicit DemoDocumentDirector(QObject* owner = nullptr) : QVXDirector(owner) {}

    QString windowNibName() const override { return QStringLiteral("DemoDocument"); }
    void awakeFromNib() override;
    AppKit::TextView* textView() const { return m_textView; }

    // Prints the text; the print panel offers a PDF file as the destination.
    Q_INVOKABLE void printShowingPrintPanel(bool showPanels);

private:
    QPointer<AppKit::TextView> m_textView;
};
