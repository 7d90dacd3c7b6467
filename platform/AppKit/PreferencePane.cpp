#include "AppKit/PreferencePane.h"

#include "Foundation/NotificationCenter.h"

#include <QDir>
#include <QFileInfo>
#include <QLibrary>

#include <exception>

namespace AppKit {

PreferencePane::PreferencePane(std::shared_ptr<Foundation::Bundle> bundle, QObject* parent)
    : QObject(parent), m_bundle(std::move(bundle))
{
}

PreferencePane::~PreferencePane()
{
    delete m_mainView.data();
}

void PreferencePane::setMainView(QWidget* view)
{
    m_mainView = view;
}

QWidget* PreferencePane::loadMainView()
{
    QWidget* view = assignMainView();
    if (!view)
        return nullptr;
    setMainView(view);
    mainViewDidLoad();
    return view;
}

void PreferencePane::replyToShouldUnselect(bool shouldUnselect)
{
    Foundation::NotificationCenter::defaultCenter().postNotificationName(
        shouldUnselect ? PreferencePaneDoUnselectNotification : PreferencePaneCancelUnselectNotification, this);
}

namespace {

// The module of a pane: Contents/MacOS/<CFBundleExecutable>, else the only shared object in
// Contents/MacOS. Empty when there is none or the name leads out of that folder.
QString ModulePath(const Foundation::Bundle& bundle)
{
    const QString macOS = QDir(bundle.BundlePath()).filePath(QStringLiteral("Contents/MacOS"));
    QString path = bundle.ExecutablePath();
    if (path.isEmpty()) {
        const QStringList modules = QDir(macOS).entryList({QStringLiteral("*.so")}, QDir::Files, QDir::Name);
        if (modules.size() != 1)
            return QString();
        path = QDir(macOS).filePath(modules.first());
    }
    const QString canonical = QFileInfo(path).canonicalFilePath();
    const QString folder = QFileInfo(macOS).canonicalFilePath();
    if (canonical.isEmpty() || folder.isEmpty() || !canonical.startsWith(folder + QLatin1Char('/')))
        return QString();
    return canonical;
}

}  // namespace

PreferencePane* InstantiatePreferencePane(const std::shared_ptr<Foundation::Bundle>& bundle, QString* error)
{
    auto fail = [error](const QString& why) -> PreferencePane* {
        if (error)
            *error = why;
        return nullptr;
    };
    if (!bundle)
        return fail(QStringLiteral("no bundle"));
    const QString principalClass = bundle->InfoString(QStringLiteral("NSPrincipalClass"));
    if (principalClass.isEmpty())
        return fail(QStringLiteral("the bundle names no principal class"));
    const QString path = ModulePath(*bundle);
    if (path.isEmpty())
        return fail(QStringLiteral("the bundle has no module"));

    // Modules stay loaded for the life of the process: their panes and views live that long.
    QLibrary library(path);
    library.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!library.load())
        return fail(library.errorString());
    auto entry = reinterpret_cast<PreferencePaneModuleFunction>(library.resolve(PreferencePaneModuleSymbol));
    if (!entry)
        return fail(QStringLiteral("%1 is no preference pane module").arg(path));
    const PreferencePaneModule* module = entry();
    if (!module)
        return fail(QStringLiteral("the module describes no panes"));
    if (module->interfaceVersion != PreferencePaneInterfaceVersion)
        return fail(QStringLiteral("the module was built for interface version %1, not %2")
                        .arg(module->interfaceVersion)
                        .arg(PreferencePaneInterfaceVersion));
    for (std::uint32_t i = 0; module->factories && i < module->factoryCount; ++i) {
        const PreferencePaneFactory& factory = module->factories[i];
        if (!factory.className || !factory.create || QString::fromUtf8(factory.className) != principalClass)
            continue;
        try {
            if (PreferencePane* pane = factory.create(bundle))
                return pane;
            return fail(QStringLiteral("the factory of %1 made no pane").arg(principalClass));
        } catch (const std::exception& e) {
            return fail(QStringLiteral("making %1 failed: %2").arg(principalClass, QString::fromLocal8Bit(e.what())));
        } catch (...) {
            return fail(QStringLiteral("making %1 failed").arg(principalClass));
        }
    }
    return fail(QStringLiteral("the module has no class %1").arg(principalClass));
}

}  // namespace AppKit

#include "moc_PreferencePane.cpp"
