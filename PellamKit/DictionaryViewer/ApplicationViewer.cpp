#include "PellamKit/DictionaryViewer/ApplicationViewer.h"

#include "AppKit/Alert.h"
#include "AppKit/Exceptions.h"
#include "CocoaAdditions/QVXWindowAdditions.h"
#include "AppKit/Window.h"
#include "Files/Folders.h"
#include "Foundation/UserDefaults.h"
#include "dictionary/Dictionary.h"
#include "languages/ApplicationModel.h"
#include "services/ErrorAlert.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QUrl>

namespace {

// The application's name: its display name, without the extension of a bundle.
QString DisplayNameOf(const CFileSpec& file, const QString& path)
{
    QString name;
    try {
        name = QString::fromStdU16String(file.GetDisplayName());
    } catch (...) {
    }
    if (name.isEmpty())
        name = QFileInfo(path).fileName();
    const QString suffix = QFileInfo(path).suffix();
    if (QFileInfo(path).isDir() && !suffix.isEmpty() && name.endsWith(QLatin1Char('.') + suffix))
        name.chop(suffix.size() + 1);
    return name;
}

ScriptingAdditionsViewer* sAdditionsViewer = nullptr;

}  // namespace

// --- ApplicationViewer -------------------------------------------------------------------------

ApplicationViewer::ApplicationViewer(aux::smart_ptr<Dictionary> dictionary, const CFileSpec& file, const QString& path)
    : DictionaryViewer(std::move(dictionary), DisplayNameOf(file, path), QString()),
      m_file(file), m_path(path)
{
}

void ApplicationViewer::awakeFromNib()
{
    DictionaryViewer::awakeFromNib();
    if (Dictionary* shown = dictionary()) {
        const Foundation::UserDefaults& defaults = Foundation::UserDefaults::standardUserDefaults();
        shown->SetShowSynonymsInBrowser(defaults.boolForKey(QStringLiteral("PrefDictShowSynonymsInBrowser")));
        shown->SetShowHiddenInBrowser(defaults.boolForKey(QStringLiteral("PrefDictShowHiddenInBrowser")));
        shown->SetStrictSDEFInterpretation(defaults.boolForKey(QStringLiteral("kPrefDictStrictSDEFInterpretation")));
        shown->SetReportHarmlessErrors(defaults.boolForKey(QStringLiteral("kPrefDictReportHarmlessErrors")));
        browserView()->loadColumnZero();
    }
    restoreState();
    // The first page: the dictionary's own documentation.
    showDocumentation({});
    if (auto* kitWindow = qobject_cast<AppKit::Window*>(window()))
        kitWindow->installEventFilter(this);
    mPeriodic.setInterval(4000);
    connect(&mPeriodic, &QTimer::timeout, this, &ApplicationViewer::periodic);
    mPeriodic.start();
}

namespace {

QImage OutOfDateImage()
{
    QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPolygonF triangle;
    triangle << QPointF(8, 1) << QPointF(15, 14.5) << QPointF(1, 14.5);
    painter.setPen(QPen(QColor(0x9a, 0x6a, 0x00), 1));
    painter.setBrush(QColor(0xf2, 0xc0, 0x2c));
    painter.drawPolygon(triangle);
    painter.setPen(QPen(Qt::black, 1.6));
    painter.drawLine(QPointF(8, 5.5), QPointF(8, 10));
    painter.drawPoint(QPointF(8, 12.3));
    return image;
}

}  // namespace

void ApplicationViewer::periodic()
{
    if (mIsOutOfDate || !dictionary() || !isWindowLoaded())
        return;
    if (!dictionary()->IsOutOfDate())
        return;
    mIsOutOfDate = true;
    mOutOfDateView = QVX::AddButtonToTitleBar(window(), OutOfDateImage());
    if (mOutOfDateView) {
        mOutOfDateView->setToolTip(DictionaryPages::Text("DictionaryOutOfDateAlert", QStringLiteral("The dictionary has changed")));
        connect(mOutOfDateView, &QToolButton::clicked, this, [this] { doExplainWarning(); });
    }
}

void ApplicationViewer::doExplainWarning(QObject*)
{
    const QString name = DisplayNameOf(m_file, m_path);
    auto* alert = new AppKit::Alert;
    alert->setMessageText(DictionaryPages::Text("DictionaryOutOfDateAlert", QStringLiteral("The dictionary has changed")));
    alert->setInformativeText(
        DictionaryPages::Text("DictionaryOutOfDateMessage",
                              QStringLiteral("The dictionary of “%1” has changed since it was read. Reload “%2” into %3?"))
            .arg(name, name, QStringLiteral("Traceleaf")));
    alert->addButtonWithTitle(DictionaryPages::Text("Reload", QStringLiteral("Reload")));
    alert->addButtonWithTitle(DictionaryPages::Text("Cancel", QStringLiteral("Cancel")));
    QPointer<ApplicationViewer> self = this;
    alert->beginSheetModalForWindow(window(), [self, alert](int code) {
        alert->deleteLater();
        if (self && code == AppKit::AlertFirstButtonReturn)
            self->reloadDictionary();
    });
}

QString ApplicationViewer::stateKey() const
{
    Dictionary* shown = dictionary();
    if (!shown)
        return {};
    return QStringLiteral("dictionary:%1:%2")
        .arg(QString::fromStdU16String(shown->GetSignatureString()), QString::fromStdU16String(shown->GetBundleID()));
}

void ApplicationViewer::saveState()
{
    if (!isWindowLoaded() || !dictionary())
        return;
    try {
        const QRect frame = window()->geometry();
        QVariantMap record;
        record.insert(QStringLiteral("windowFrame"),
                      QStringLiteral("%1 %2 %3 %4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height()));
        record.insert(QStringLiteral("searchFlags"), qlonglong(mSearchFlags));
        const QList<int> sizes = htmlSplitView()->sizes();
        record.insert(QStringLiteral("htmlOutlineHeight"), searchResultsVisible() && !sizes.isEmpty() ? sizes.first() : 0);
        if (stylesheetPopUp()->currentIndex() >= 0)
            record.insert(QStringLiteral("dictSyntax"), stylesheetPopUp()->currentText());
        record.insert(QStringLiteral("showHidden"), mShowHidden);
        record.insert(QStringLiteral("showAECodes"), mShowAECodes);
        record.insert(QStringLiteral("showInheritedProperties"), mShowInheritedProperties);
        record.insert(QStringLiteral("showInheritedElements"), mShowInheritedElements);
        record.insert(QStringLiteral("showExtraDocumentation"), mShowExtraDocumentation);
        const bool fixedSize =
            Foundation::UserDefaults::standardUserDefaults().objectForKey(QStringLiteral("PrefDictTextMultiplier")).isValid();
        record.insert(QStringLiteral("textMultiplier"), fixedSize ? 1.0 : webView()->textSizeMultiplier());
        Foundation::UserDefaults::standardUserDefaults().setObject(stateKey(), record);
    } catch (...) {
        // The defaults stay as they were.
    }
}

void ApplicationViewer::restoreState()
{
    QWidget* shown = window();
    const QVariant stored = Foundation::UserDefaults::standardUserDefaults().objectForKey(stateKey());
    if (stored.typeId() != QMetaType::QVariantMap) {
        // The application's first window.
        if (shown->width() < 700)
            shown->resize(725, shown->height());
        return;
    }
    const QVariantMap record = stored.toMap();
    auto boolean = [&record](const char* key, bool& field) {
        const QVariant value = record.value(QString::fromLatin1(key));
        if (value.typeId() == QMetaType::Bool)
            field = value.toBool();
    };
    // The frame, kept within the screens the window can be seen on.
    const QStringList parts = record.value(QStringLiteral("windowFrame")).toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() == 4) {
        bool ok[4] = {};
        const QRect frame(parts[0].toInt(&ok[0]), parts[1].toInt(&ok[1]), parts[2].toInt(&ok[2]), parts[3].toInt(&ok[3]));
        if (ok[0] && ok[1] && ok[2] && ok[3] && frame.width() > 0 && frame.height() > 0) {
            // A frame off every screen moves into the usable area of the primary screen.
            QRect placed = frame;
            bool seen = false;
            for (const QScreen* screen : QGuiApplication::screens())
                seen = seen || screen->availableGeometry().intersects(frame);
            if (!seen && QGuiApplication::primaryScreen())
                placed.moveTopLeft(QGuiApplication::primaryScreen()->availableGeometry().topLeft());
            shown->setGeometry(placed);
        }
    }
    const QVariant flags = record.value(QStringLiteral("searchFlags"));
    if (flags.canConvert<qlonglong>() && flags.typeId() != QMetaType::QString && flags.typeId() != QMetaType::Bool)
        mSearchFlags = UInt32(flags.toLongLong());
    const QVariant height = record.value(QStringLiteral("htmlOutlineHeight"));
    if (height.typeId() != QMetaType::QString && height.toInt() > 0) {
        const QList<int> sizes = htmlSplitView()->sizes();
        const int total = std::max(sizes.value(0) + sizes.value(1), height.toInt() + 75);
        htmlSplitView()->setSizes({height.toInt(), total - height.toInt()});
    }
    const QString syntax = record.value(QStringLiteral("dictSyntax")).toString();
    if (!syntax.isEmpty()) {
        const int index = stylesheetPopUp()->findText(syntax);
        if (index >= 0) {
            QSignalBlocker blocker(stylesheetPopUp());
            stylesheetPopUp()->setCurrentIndex(index);
        }
    }
    boolean("showHidden", mShowHidden);
    boolean("showAECodes", mShowAECodes);
    boolean("showInheritedProperties", mShowInheritedProperties);
    boolean("showInheritedElements", mShowInheritedElements);
    boolean("showExtraDocumentation", mShowExtraDocumentation);
    const QVariant multiplier = record.value(QStringLiteral("textMultiplier"));
    if (multiplier.isValid() && multiplier.typeId() != QMetaType::QString && multiplier.toDouble() > 0 &&
        !Foundation::UserDefaults::standardUserDefaults().objectForKey(QStringLiteral("PrefDictTextMultiplier")).isValid())
        webView()->setTextSizeMultiplier(multiplier.toDouble());
}

bool ApplicationViewer::eventFilter(QObject* watched, QEvent* event)
{
    // Closing the window keeps its state for the application's next window.
    if (event->type() == QEvent::Close && isWindowLoaded() && watched == window())
        saveState();
    return DictionaryViewer::eventFilter(watched, event);
}

bool ApplicationViewer::reloadDictionary()
{
    aux::smart_ptr<Dictionary> reloaded;
    try {
        reloaded = gApplicationModel.GetDictionary(m_file, true, false);
    } catch (long status) {
        ShowErrorAlert(DictionaryPages::Text("CannotReloadDictionary", QStringLiteral("The dictionary cannot be reloaded.")),
                       status, window());
        return false;
    } catch (...) {
        ShowErrorAlert(DictionaryPages::Text("CannotReloadDictionary", QStringLiteral("The dictionary cannot be reloaded.")),
                       -50, window());
        return false;
    }
    if (!reloaded)
        return false;
    // Nothing may refer to the old dictionary's entries once it is let go.
    clearSearch();
    mCurrentPage = HistoryEntry();
    mBackwardList.clear();
    mForwardList.clear();
    setDictionary(reloaded);
    const Foundation::UserDefaults& defaults = Foundation::UserDefaults::standardUserDefaults();
    reloaded->SetShowSynonymsInBrowser(defaults.boolForKey(QStringLiteral("PrefDictShowSynonymsInBrowser")));
    reloaded->SetShowHiddenInBrowser(defaults.boolForKey(QStringLiteral("PrefDictShowHiddenInBrowser")));
    reloaded->SetStrictSDEFInterpretation(defaults.boolForKey(QStringLiteral("kPrefDictStrictSDEFInterpretation")));
    reloaded->SetReportHarmlessErrors(defaults.boolForKey(QStringLiteral("kPrefDictReportHarmlessErrors")));
    browserView()->loadColumnZero();
    showDocumentationForEntry(nullptr);
    configureForwardAndBackward();
    configureLargerAndSmaller();
    delete mOutOfDateView.data();
    mIsOutOfDate = false;
    return true;
}

ApplicationViewer* ApplicationViewer::withContentsOfFileSpec(const FSRef& fileRef)
{
    const CFileSpec file(fileRef);
    aux::smart_ptr<Dictionary> dictionary;
    try {
        // The loader explains a dictionary it cannot read in an alert of its own.
        dictionary = gApplicationModel.GetDictionary(file, true, false);
    } catch (long status) {
        ShowErrorAlert(QCoreApplication::translate("DictionaryViewer", "The dictionary cannot be read."), status, nullptr);
        return nullptr;
    } catch (...) {
        ShowErrorAlert(QCoreApplication::translate("DictionaryViewer", "The dictionary cannot be read."), -50, nullptr);
        return nullptr;
    }
    if (!dictionary)
        return nullptr;
    QString path;
    try {
        path = QString::fromStdString(file.GetPath());
    } catch (...) {
    }
    auto* viewer = new ApplicationViewer(dictionary, file, path);
    viewer->init();
    return viewer;
}

ApplicationViewer* ApplicationViewer::withContentsOfFile(const QString& path)
{
    ApplicationViewer* viewer = nullptr;
    try {
        viewer = withContentsOfFileSpec(CFileSpec(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath())));
    } catch (...) {
        viewer = nullptr;
    }
    if (!viewer)
        throw AppKit::Exception(QStringLiteral("NSAppKitIgnoredException"),
                                QCoreApplication::translate("DictionaryViewer", "The dictionary cannot be read."));
    viewer->m_path = path;
    return viewer;
}

void ApplicationViewer::cascadeWindowPosition()
{
    QWidget* shown = window();
    const QPoint corner = shown->frameGeometry().topLeft();
    shown->move(corner + QPoint(22, 22));
}

// --- ScriptingAdditionsViewer ------------------------------------------------------------------

namespace {

// The dictionary of every installed scripting addition: the sdef of each addition in the
// user's, the local and the system's ScriptingAdditions folders, read into one dictionary.
Dictionary* MakeScriptingAdditionsDictionary(bool)
{
    auto* dictionary = new Dictionary;
    for (const FSVolumeRefNum domain : {FSVolumeRefNum(kUserDomain), FSVolumeRefNum(kLocalDomain), FSVolumeRefNum(kSystemDomain)}) {
        FSRef folder;
        if (FSFindFolder(domain, kScriptingAdditionsFolderType, false, &folder) != noErr)
            continue;
        const QDir additions(QString::fromStdString(CFileSpec(folder).GetPath()));
        for (const QFileInfo& addition : additions.entryInfoList(QStringList{QStringLiteral("*.osax")}, QDir::Dirs | QDir::Files, QDir::Name)) {
            try {
                FSRef sdef;
                if (FindBundleSdef(CFileSpec(QUrl::fromLocalFile(addition.absoluteFilePath())), &sdef))
                    dictionary->Read(CFileSpec(sdef));
            } catch (...) {
                // An addition that cannot be read is left out.
            }
        }
    }
    return dictionary;
}

}  // namespace

ScriptingAdditionsViewer::ScriptingAdditionsViewer(aux::smart_ptr<Dictionary> dictionary)
    : DictionaryViewer(std::move(dictionary), QCoreApplication::translate("DictionaryViewer", "Scripting Additions"),
                       QStringLiteral("Dictionary Scripting Additions"))
{
}

void ScriptingAdditionsViewer::awakeFromNib()
{
    DictionaryViewer::awakeFromNib();
    showDocumentation({});
}

QString ScriptingAdditionsViewer::documentationPageName() const
{
    return QStringLiteral("Scripting Additions");
}

ScriptingAdditionsViewer::~ScriptingAdditionsViewer()
{
    if (sAdditionsViewer == this)
        sAdditionsViewer = nullptr;
}

ScriptingAdditionsViewer* ScriptingAdditionsViewer::scriptingAdditionsViewer()
{
    if (sAdditionsViewer)
        return sAdditionsViewer;
    static const bool installed = [] {
        gApplicationModel.SetScriptingAdditionsFactory(MakeScriptingAdditionsDictionary);
        return true;
    }();
    (void)installed;
    aux::smart_ptr<Dictionary> dictionary = gApplicationModel.GetScriptingAdditionsDictionary(true);
    if (!dictionary)
        return nullptr;
    sAdditionsViewer = new ScriptingAdditionsViewer(dictionary);
    sAdditionsViewer->init();
    return sAdditionsViewer;
}

bool ScriptingAdditionsViewer::hasScriptingAdditionsViewer()
{
    return sAdditionsViewer != nullptr;
}
