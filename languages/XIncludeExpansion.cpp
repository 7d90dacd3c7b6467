#include "languages/XIncludeExpansion.h"

#include "Files/BundleFiles.h"
#include "Files/Folders.h"
#include "Files/UnicodeNames.h"

#include "CarbonCore/MacErrors.h"

#include <QFile>
#include <QUrl>
#include <QXmlStreamReader>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <streambuf>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::mutex gProgramMutex;
std::string gProgramPath;

constexpr const char* kDefaultProgram = "/usr/bin/xmllint";

constexpr auto kXIncludeNamespace = "http://www.w3.org/2001/XInclude";
constexpr auto kXIncludeOldNamespace = "http://www.w3.org/2003/XInclude";
// Inclusions nest at most this deep; a deeper chain is refused rather than followed.
constexpr int kMaxIncludeDepth = 16;
// What xmllint may use: an expansion that needs more is cut off rather than allowed to take
// the machine (the inclusion count keeps honest documents far below).
constexpr rlim_t kChildMemoryBytes = rlim_t(1) << 30;
constexpr rlim_t kChildProcessorSeconds = 30;

namespace fs = std::filesystem;

// The path with links and "." and ".." resolved (as far as it exists).
fs::path Resolved(const fs::path& path)
{
    std::error_code error;
    fs::path resolved = fs::weakly_canonical(path, error);
    return error ? fs::path() : resolved;
}

// A reference xmllint reads one way only: no percent escapes (it tries such a name as
// written, then unescaped, so "%2e%2e" may climb out after the check saw a plain name).
bool IsPlainReference(QStringView reference)
{
    return !reference.contains(QLatin1Char('%'));
}

// The inclusions of a document and of the documents it includes, resolved and counted as
// xmllint does.
class IncludeCheck {
public:
    explicit IncludeCheck(const std::string& applicationFolder)
    {
        mAllowed.push_back(Resolved(applicationFolder));
        mAllowed.push_back(Resolved(fs::path(Files::PlatformRoot()) / "System"));
    }

    // noErr when every inclusion is allowed, errAECorruptData otherwise; TooLarge when they
    // add up to too many.
    long Document(const std::string& sdefPath)
    {
        const std::optional<long> made = Inclusions(QUrl::fromLocalFile(QString::fromStdString(sdefPath)), 0);
        return made ? long(noErr) : long(errAECorruptData);
    }

private:
    // The inclusions xmllint makes expanding the document it knows by `url` (the name it was
    // included by, resolved but with no link followed), every copy counted; nothing when one
    // of them is refused.
    std::optional<long> Inclusions(const QUrl& url, int depth)
    {
        if (depth > kMaxIncludeDepth)
            return std::nullopt;
        const QString key = url.toString(QUrl::FullyEncoded);
        if (const auto counted = mCounted.find(key); counted != mCounted.end())
            return counted->second;
        if (std::find(mOpen.begin(), mOpen.end(), key) != mOpen.end())
            return std::nullopt;   // it includes itself: xmllint would fail on the loop
        const fs::path path = fs::path(url.toLocalFile().toStdString());
        if (!Allowed(Resolved(path)))
            return std::nullopt;
        // Only a regular file of an sdef's size, opened without waiting on a pipe.
        std::string bytes;
        switch (Files::ReadRegularFile(path.string(), Files::BundleFileLimits::kScriptingDefinition, bytes)) {
        case noErr:
            break;
        case fnfErr:
            return 0;   // xmllint fails on it and the read is damaged
        default:
            return std::nullopt;
        }
        mOpen.push_back(key);
        const std::optional<long> made = Read(QByteArray::fromStdString(bytes), url, depth);
        mOpen.pop_back();
        if (made)
            mCounted.emplace(key, *made);
        return made;
    }

    std::optional<long> Read(const QByteArray& contents, const QUrl& url, int depth)
    {
        long made = 0;
        QXmlStreamReader reader(contents);
        std::vector<QUrl> bases{url};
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
                        && attribute.namespaceUri() == QLatin1String("http://www.w3.org/XML/1998/namespace"))) {
                    if (!IsPlainReference(attribute.value()))
                        return std::nullopt;
                    base = base.resolved(QUrl(attribute.value().toString()));
                }
            }
            bases.push_back(base);
            const QStringView ns = reader.namespaceUri();
            if (reader.name() != QLatin1String("include")
                || (ns != QLatin1String(kXIncludeNamespace) && ns != QLatin1String(kXIncludeOldNamespace)))
                continue;
            ++made;
            const QString href = attributes.value(QStringLiteral("href")).toString();
            if (!href.isEmpty()) {
                if (!IsPlainReference(href))
                    return std::nullopt;
                // Resolved as a URI is: against the including document's name, with "." and
                // ".." taken out before any link is followed.
                const QUrl target = base.resolved(QUrl(href));
                if (!target.isLocalFile() || target.hasQuery() || target.hasFragment())
                    return std::nullopt;
                const fs::path included = fs::path(target.toLocalFile().toStdString());
                if (attributes.value(QStringLiteral("parse")) == QLatin1String("text")) {
                    if (!Allowed(Resolved(included)) || !RegularOrMissing(included))
                        return std::nullopt;
                } else {
                    const std::optional<long> inner = Inclusions(target, depth + 1);
                    if (!inner)
                        return std::nullopt;
                    made += *inner;
                }
            }
            if (made > XIncludeExpansion::kMaxInclusions)
                throw XIncludeExpansion::TooLarge();
        }
        // What cannot be read here (an encoding this reader lacks, say) cannot be checked: it
        // is refused, as xmllint might still follow its inclusions.
        if (reader.hasError())
            return std::nullopt;
        return made;
    }

public:
    // Whether a path, links resolved, lies inside one of the allowed folders.
    bool Allowed(const fs::path& resolved) const
    {
        for (const fs::path& folder : mAllowed) {
            if (Files::IsInsideFolder(resolved.string(), folder.string()))
                return true;
        }
        return false;
    }

private:

    // A text inclusion xmllint may open: a regular file, or nothing (it then fails on it).
    static bool RegularOrMissing(const fs::path& path)
    {
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0)
            return true;
        return S_ISREG(info.st_mode);
    }

    std::vector<fs::path> mAllowed;
    // The documents read so far, by the name they were included by, with their inclusions.
    std::map<QString, long> mCounted;
    // The documents being read, outermost first.
    std::vector<QString> mOpen;
};

}  // namespace

// The read end of the pipe as a stream buffer: each underflow reads what the child has
// written so far, so the parse keeps pace with the child. Past the limit the stream ends.
class XIncludeExpansion::PipeBuffer : public std::streambuf {
public:
    PipeBuffer(int fd, std::size_t limit) : mFd(fd), mLimit(limit), mBuffer(64 * 1024) {}
    ~PipeBuffer() override { Close(); }
    PipeBuffer(const PipeBuffer&) = delete;
    PipeBuffer& operator=(const PipeBuffer&) = delete;

    void Close()
    {
        if (mFd >= 0)
            ::close(mFd);
        mFd = -1;
    }
    bool Failed() const { return mFailed || mTooLarge; }
    bool TooLarge() const { return mTooLarge; }

protected:
    int_type underflow() override
    {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        if (mFd < 0 || mTooLarge)
            return traits_type::eof();
        // At the limit, one byte more tells an output that ends there from a longer one.
        const std::size_t wanted = mRead < mLimit ? std::min(mBuffer.size(), mLimit - mRead) : 1;
        ssize_t got;
        do {
            got = ::read(mFd, mBuffer.data(), wanted);
        } while (got < 0 && errno == EINTR);
        if (got < 0)
            mFailed = true;
        if (got <= 0)
            return traits_type::eof();
        if (mRead >= mLimit) {
            mTooLarge = true;
            return traits_type::eof();
        }
        mRead += std::size_t(got);
        setg(mBuffer.data(), mBuffer.data(), mBuffer.data() + got);
        return traits_type::to_int_type(*gptr());
    }

private:
    int mFd;
    const std::size_t mLimit;
    std::size_t mRead = 0;
    std::vector<char> mBuffer;
    bool mFailed = false;
    bool mTooLarge = false;
};

bool XIncludeExpansion::MayRead(const std::string& path, const std::string& applicationFolder)
{
    return IncludeCheck(applicationFolder).Allowed(Resolved(path));
}

XIncludeExpansion::XIncludeExpansion(const std::string& sdefPath,
                                     const std::string& workingDirectory)
{
    if (const long status = IncludeCheck(workingDirectory).Document(sdefPath); status != noErr)
        throw status;

    const std::string program = GetProgramPath();
    // The path is absolute, so xmllint cannot take it for an option.
    std::vector<std::string> arguments = {program, "--nonet", "--xinclude", sdefPath};
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    int output[2];
    if (::pipe2(output, O_CLOEXEC) != 0)
        throw long(Files::StatusFromErrno(errno));
    // The child reports a failed start through this pipe, which its program's start closes.
    int started[2];
    if (::pipe2(started, O_CLOEXEC) != 0) {
        const int error = errno;
        ::close(output[0]);
        ::close(output[1]);
        throw long(Files::StatusFromErrno(error));
    }
    mBuffer = std::make_unique<PipeBuffer>(output[0], kMaxExpandedBytes);

    const pid_t child = ::fork();
    if (child == 0) {
        // Only calls that are safe between fork and exec.
        int error = 0;
        const rlimit memory{kChildMemoryBytes, kChildMemoryBytes};
        const rlimit processor{kChildProcessorSeconds, kChildProcessorSeconds};
        if (::dup2(output[1], STDOUT_FILENO) < 0 || ::chdir(workingDirectory.c_str()) != 0
            || ::setrlimit(RLIMIT_AS, &memory) != 0 || ::setrlimit(RLIMIT_CPU, &processor) != 0)
            error = errno;
        if (error == 0) {
            // Nothing of ours but the standard streams and the report pipe (closed on exec).
            const unsigned report = unsigned(started[1]);
            const unsigned first = STDERR_FILENO + 1;
            if (report > first)
                ::close_range(first, report - 1, 0);
            ::close_range(std::max(report + 1, first), ~0u, 0);
            ::execv(program.c_str(), argv.data());
            error = errno;
        }
        [[maybe_unused]] const ssize_t reported = ::write(started[1], &error, sizeof error);
        ::_exit(127);
    }
    const int forkError = child < 0 ? errno : 0;
    ::close(output[1]);
    ::close(started[1]);
    int startError = forkError;
    if (child > 0) {
        ssize_t got;
        do {
            got = ::read(started[0], &startError, sizeof startError);
        } while (got < 0 && errno == EINTR);
        if (got != ssize_t(sizeof startError))
            startError = 0;
    }
    ::close(started[0]);
    if (startError != 0) {
        if (child > 0) {
            while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
        mBuffer.reset();
        throw long(Files::StatusFromErrno(startError));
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
    // Output past the limit is not wanted: the child goes now rather than when it is done.
    if (mBuffer->TooLarge())
        ::kill(mChild, SIGKILL);
    int status = 0;
    pid_t waited;
    do {
        waited = ::waitpid(mChild, &status, 0);
    } while (waited < 0 && errno == EINTR);
    mSucceeded = waited == mChild && WIFEXITED(status) && WEXITSTATUS(status) == 0 && !readFailed;
    return mSucceeded;
}

bool XIncludeExpansion::WasTooLarge() const
{
    return mBuffer && mBuffer->TooLarge();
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
