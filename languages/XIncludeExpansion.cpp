#include "languages/XIncludeExpansion.h"

#include "Files/Folders.h"
#include "Files/UnicodeNames.h"

#include "CarbonCore/MacErrors.h"

#include <QFile>
#include <QUrl>
#include <QXmlStreamReader>

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <set>
#include <streambuf>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

std::mutex gProgramMutex;
std::string gProgramPath;

constexpr const char* kDefaultProgram = "/usr/bin/xmllint";

constexpr auto kXIncludeNamespace = "http://www.w3.org/2001/XInclude";
constexpr auto kXIncludeOldNamespace = "http://www.w3.org/2003/XInclude";
// Inclusions nest at most this deep; a deeper chain is refused rather than followed.
constexpr int kMaxIncludeDepth = 16;

namespace fs = std::filesystem;

// The path with links and "." and ".." resolved (as far as it exists).
fs::path Resolved(const fs::path& path)
{
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(path, error);
    return error ? fs::path() : resolved;
}

bool IsInside(const fs::path& path, const fs::path& folder)
{
    if (path.empty() || folder.empty())
        return false;
    auto p = path.begin();
    for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
        if (f->empty())
            continue;   // the empty last element of a folder path ending in a separator
        if (p == path.end() || *p != *f)
            return false;
    }
    return true;
}

class IncludeCheck {
public:
    explicit IncludeCheck(const std::string& applicationFolder)
    {
        mAllowed.push_back(Resolved(applicationFolder));
        mAllowed.push_back(Resolved(fs::path(Files::PlatformRoot()) / "System"));
    }

    // Reads the document and, depth first, every XML document it includes.
    bool Document(const fs::path& path, int depth)
    {
        if (depth > kMaxIncludeDepth)
            return false;
        const fs::path resolved = Resolved(path);
        if (!Allowed(resolved))
            return false;
        if (!mVisited.insert(resolved).second)
            return true;   // read already (an inclusion of itself, or a shared part)
        QFile file(QString::fromStdString(resolved.string()));
        if (!file.open(QIODevice::ReadOnly))
            return true;   // missing or unreadable: xmllint fails on it and the read is damaged
        QXmlStreamReader reader(&file);
        std::vector<QUrl> bases{QUrl::fromLocalFile(QString::fromStdString(resolved.string()))};
        while (!reader.atEnd()) {
            const QXmlStreamReader::TokenType token = reader.readNext();
            if (token == QXmlStreamReader::EndElement) {
                bases.pop_back();
                continue;
            }
            if (token != QXmlStreamReader::StartElement)
                continue;
            const QXmlStreamAttributes attributes = reader.attributes();
            QUrl base = bases.back();
            for (const QXmlStreamAttribute& attribute : attributes) {
                if (attribute.qualifiedName() == QLatin1String("xml:base")
                    || (attribute.name() == QLatin1String("base")
                        && attribute.namespaceUri() == QLatin1String("http://www.w3.org/XML/1998/namespace")))
                    base = base.resolved(QUrl(attribute.value().toString()));
            }
            bases.push_back(base);
            const QStringView ns = reader.namespaceUri();
            if (reader.name() != QLatin1String("include")
                || (ns != QLatin1String(kXIncludeNamespace) && ns != QLatin1String(kXIncludeOldNamespace)))
                continue;
            const QString href = attributes.value(QStringLiteral("href")).toString();
            if (href.isEmpty())
                continue;   // a part of the same document
            const QUrl target = base.resolved(QUrl(href));
            if (!target.isLocalFile() || target.hasQuery())
                return false;
            const fs::path included = fs::path(target.toLocalFile().toStdString());
            if (attributes.value(QStringLiteral("parse")) == QLatin1String("text")) {
                if (!Allowed(Resolved(included)))
                    return false;
            } else if (!Document(included, depth + 1)) {
                return false;
            }
        }
        // What cannot be read here (an encoding this reader lacks, say) cannot be checked: it
        // is refused, as xmllint might still follow its inclusions.
        return !reader.hasError();
    }

private:
    bool Allowed(const fs::path& resolved) const
    {
        for (const fs::path& folder : mAllowed) {
            if (IsInside(resolved, folder))
                return true;
        }
        return false;
    }

    std::vector<fs::path> mAllowed;
    std::set<fs::path> mVisited;
};

}  // namespace

bool XIncludeExpansion::IncludesStayInside(const std::string& sdefPath, const std::string& applicationFolder)
{
    return IncludeCheck(applicationFolder).Document(sdefPath, 0);
}

// The read end of the pipe as a stream buffer: each underflow reads what the child has
// written so far, so the parse keeps pace with the child.
class XIncludeExpansion::PipeBuffer : public std::streambuf {
public:
    explicit PipeBuffer(int fd) : mFd(fd), mBuffer(64 * 1024) {}
    ~PipeBuffer() override { Close(); }
    PipeBuffer(const PipeBuffer&) = delete;
    PipeBuffer& operator=(const PipeBuffer&) = delete;

    void Close()
    {
        if (mFd >= 0)
            ::close(mFd);
        mFd = -1;
    }
    bool Failed() const { return mFailed; }

protected:
    int_type underflow() override
    {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        if (mFd < 0)
            return traits_type::eof();
        ssize_t got;
        do {
            got = ::read(mFd, mBuffer.data(), mBuffer.size());
        } while (got < 0 && errno == EINTR);
        if (got < 0)
            mFailed = true;
        if (got <= 0)
            return traits_type::eof();
        setg(mBuffer.data(), mBuffer.data(), mBuffer.data() + got);
        return traits_type::to_int_type(*gptr());
    }

private:
    int mFd;
    std::vector<char> mBuffer;
    bool mFailed = false;
};

XIncludeExpansion::XIncludeExpansion(const std::string& sdefPath,
                                     const std::string& workingDirectory)
{
    if (!IncludesStayInside(sdefPath, workingDirectory))
        throw long(errAECorruptData);
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw long(Files::StatusFromErrno(errno));
    mBuffer = std::make_unique<PipeBuffer>(fds[0]);

    const std::string program = GetProgramPath();
    // The path is absolute, so xmllint cannot take it for an option.
    std::vector<std::string> arguments = {program, "--nonet", "--xinclude", sdefPath};
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The write end becomes the child's standard output (dup2 clears close-on-exec there).
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
    pid_t child = -1;
    const int error = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (error != 0) {
        mBuffer.reset();
        throw long(Files::StatusFromErrno(error));
    }
    mChild = child;
    mStream = std::make_unique<std::istream>(mBuffer.get());
}

XIncludeExpansion::~XIncludeExpansion()
{
    Finish();
}

bool XIncludeExpansion::Finish()
{
    if (mFinished)
        return mSucceeded;
    mFinished = true;
    const bool readFailed = mBuffer->Failed();
    mBuffer->Close();
    int status = 0;
    pid_t waited;
    do {
        waited = ::waitpid(mChild, &status, 0);
    } while (waited < 0 && errno == EINTR);
    mSucceeded = waited == mChild && WIFEXITED(status) && WEXITSTATUS(status) == 0 && !readFailed;
    return mSucceeded;
}

void XIncludeExpansion::SetProgramPath(const std::string& path)
{
    std::lock_guard lock(gProgramMutex);
    gProgramPath = path;
}

std::string XIncludeExpansion::GetProgramPath()
{
    std::lock_guard lock(gProgramMutex);
    return gProgramPath.empty() ? std::string(kDefaultProgram) : gProgramPath;
}
