#include "tools/updater.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <utility>

#include "gui/companions.h"
#include "gui/kit.h"
#include "tools/update_download.h"
#include "util/display_locale.h"
#include "util/encoding.h"
#include "util/random.h"
#include "util/settings.h"
#include "util/text.h"
#include "util/threads.h"

SharedText gUpdateUrl;
SharedText gUpdateNotes;
SharedText gUpdateSha256;
Shared<std::vector<UpdateFileEntry>> gUpdateFiles;
SharedText gUpdateProgramPath;
Shared<double> gUpdateProgress;

namespace {

constexpr long long kDefaultUpdateCap = 256LL * 1024 * 1024;

Shared<UpdateInstaller> gInstaller;
Shared<UpdateRenameHook> gBeforeRename;

// Puts a routine in its place and gives back the one that was there.
template <class T>
T putIn(Shared<T>& place, T routine) {
  return place.update([&](T& current) {
    T previous = std::move(current);
    current = std::move(routine);
    return previous;
  });
}

std::string lowerHex(std::string_view text) {
  std::string out = trimBlanks(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool isSha256Hex(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The digest the download must have: the one the signed answer names, which must also be the
// "update-sha256" pin when that is set. Empty, and the reason, when there is none to go by.
std::string expectedDigest(std::string* refusal) {
  const std::string digest = lowerHex(gUpdateSha256.get());
  const std::string pin = lowerHex(getSetting("update-sha256", ""));
  if (!isSha256Hex(digest)) {
    *refusal = "升级信息没有给出升级文件的 SHA-256 校验值，已拒绝下载。";
    return {};
  }
  if (!pin.empty() && pin != digest) {
    *refusal = "升级信息给出的 SHA-256 校验值与设置 update-sha256 不符，已拒绝下载。";
    return {};
  }
  return digest;
}

// A name the install may give a file in the program's folder: a plain name of letters, digits,
// '.', '-' and '_', never hidden (the install's own folder is) and never a way out of the folder.
bool isProgramFileName(std::string_view name) {
  if (name.empty() || name.size() > 64 || name.front() == '.') return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-' && c != '_') return false;
  return true;
}

std::string baseNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// One file to fetch: its address, the digest it must have and the path it replaces.
struct WantedFile {
  std::string name;
  std::string url;
  std::string digest;
  std::string path;
};

// The other program files of the answer, each checked, then the program; empty, and the reason,
// when any of them cannot be fetched as it stands.
std::vector<WantedFile> wantedFiles(const std::string& program, std::string* refusal) {
  const std::string folder = folderOf(program);
  std::vector<WantedFile> wanted;
  for (const UpdateFileEntry& entry : gUpdateFiles.get()) {
    WantedFile file{entry.name, trimBlanks(entry.url), lowerHex(entry.sha256), folder + "/" + entry.name};
    bool repeated = false;
    for (const WantedFile& earlier : wanted) repeated = repeated || earlier.name == file.name;
    if (!isProgramFileName(file.name) || file.path == program || repeated || !isHttpsAddress(file.url) ||
        !isSha256Hex(file.digest)) {
      *refusal = "升级信息中的文件清单有误（文件名、地址或 SHA-256 校验值），已拒绝下载。";
      return {};
    }
    wanted.push_back(std::move(file));
  }
  const std::string url = trimBlanks(gUpdateUrl.get());
  if (!isHttpsAddress(url)) {
    *refusal = "升级文件的地址不是 https 地址，已拒绝下载。";
    return {};
  }
  const std::string digest = expectedDigest(refusal);
  if (digest.empty()) return {};
  wanted.push_back({baseNameOf(program), url, digest, program});
  return wanted;
}

// Why a download that ended without a file failed: the seller's words first, then, when there is
// more to say, the details for the box.
std::pair<std::string, std::string> downloadFailure(const UpdateTransferResult& result, const std::string& folder) {
  const int error = result.fileError;
  if (error == EACCES || error == EPERM || error == EROFS)
    return {"程序所在的文件夹不能写入，升级需由它的所有者（如管理员）安装，程序未更新。",
            "文件夹：" + utf8ToGbk(folder) + (error == EROFS ? "（只读的文件系统）" : "（没有写入权限）")};
  if (error != 0)
    return {"无法在程序所在的文件夹中写入升级文件，程序未更新。",
            "文件夹：" + utf8ToGbk(folder) + "（" + systemErrorText(error) + "）"};
  if (result.tooLarge) return {"升级文件超过大小上限，已拒绝下载。", ""};
  if (result.status >= 300)
    return {"下载升级文件失败：服务器回答 " + std::to_string(result.status) + "，程序未更新。", ""};
  return {"下载升级文件失败：连接中断或超时，程序未更新。", ""};
}

// Tells the seller why the update was not taken in, in the window while it is open and in a box
// (with the details, when there are any).
void refuseUpdate(const std::string& message, const std::string& details = {}) {
  postToUi([message, details] {
    if (gui::Window* w = gui::findWindowById(kUpdaterWindowId)) {
      w->timer("时钟").setInterval(0);
      gui::Label& label = w->label("透明标签1");
      label.setRect(0, label.top(), w->width(), label.height());
      label.setText(message);
    }
    gui::platform().dialogs->information(gui::findWindowById(kUpdaterWindowId), kUpdaterMessageTitle,
                                         details.empty() ? message : message + "\r\n" + details);
  });
}

void setUpUpdaterWindow(gui::Window& w) {
  w.onCreated = [&w] {
    w.edit("编辑框1").setText(gUpdateNotes.get());
    startUpdateDownload();
  };
  w.timer("时钟").onTick = [&w] {
    gui::ProgressBar& bar = w.progress("进度条1");
    // The label shows the position of the previous tick: it is written before the bar moves.
    w.label("透明标签1").setText(updateProgressText(bar.position()));
    const double progress = gUpdateProgress.get();
    if (progress > 0) bar.setPosition(static_cast<int>(std::clamp(std::round(progress * 100.0), 0.0, 100.0)));
  };
}

}  // namespace

void resetUpdateGlobals() {
  gUpdateUrl.reset();
  gUpdateNotes.reset();
  gUpdateSha256.reset();
  gUpdateFiles.reset();
  gUpdateProgramPath.reset();
  gUpdateProgress.reset();
}

std::string updateProgressText(int percent) { return "稍等一下，程序已更新了：" + std::to_string(percent) + "%"; }

std::string updateProgramPath() {
  const std::string set = gUpdateProgramPath.get();
  if (!set.empty()) return set;
  return QCoreApplication::applicationFilePath().toStdString();
}

void startUpdateDownload() {
  const std::string program = updateProgramPath();
  const std::string folder = folderOf(program);
  const long long cap = getSettingNumber("update-max-bytes", kDefaultUpdateCap);
  gUpdateProgress.set(0);
  std::string refusal;
  const std::vector<WantedFile> wanted = wantedFiles(program, &refusal);
  if (wanted.empty()) {
    refuseUpdate(refusal);
    return;
  }
  startThread([wanted, folder, cap] {
    std::vector<ProgramFile> downloads;
    for (size_t i = 0; i < wanted.size(); ++i) {
      const double share = 1.0 / static_cast<double>(wanted.size()), before = static_cast<double>(i) * share;
      UpdateTransferOptions options;
      options.url = wanted[i].url;
      options.maxBytes = cap > 0 ? cap : kDefaultUpdateCap;
      options.progress = [before, share](long long total, long long now) {
        if (total > 0) gUpdateProgress.set(before + share * static_cast<double>(now) / static_cast<double>(total));
        return true;
      };
      const UpdateTransferResult result = downloadUpdateFile(options, folder);
      if (workersStopRequested()) return;  // the program is ending: nothing to say, nothing to take in
      if (!result.ok) {
        const auto [message, details] = downloadFailure(result, folder);
        refuseUpdate(message, details);
        return;
      }
      gUpdateProgress.set(before + share);
      // The digest is taken through the descriptor that the install uses too.
      if (result.file->sha256Hex() != wanted[i].digest) {
        refuseUpdate("下载的升级文件 " + wanted[i].name + " 与升级信息给出的 SHA-256 校验值不符，已拒绝安装。");
        return;
      }
      downloads.push_back({wanted[i].path, result.file});
    }
    postToUi([downloads] {
      UpdateInstaller installer = gInstaller.get();
      if (installer)
        installer(downloads);
      else
        installUpdateAndExit(downloads);
    });
  });
}

namespace {

// The descriptor of an open folder, closed with the object.
class OpenFolder {
 public:
  explicit OpenFolder(int fd = -1) : fd_(fd) {}
  ~OpenFolder() {
    if (fd_ >= 0) ::close(fd_);
  }
  OpenFolder(const OpenFolder&) = delete;
  OpenFolder& operator=(const OpenFolder&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// The install's own folder beside the program files: made fresh with mode 0700, so no one else
// can put or change a file in it, and used through its descriptor, so a folder of that name that
// someone else put in its place is never used. It goes, with what it holds, with the object.
class StagingFolder {
 public:
  explicit StagingFolder(int parent) : parent_(parent) {
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
      const std::string random = randomLettersAndDigits(12);
      if (random.empty()) break;
      name_ = ".deskwick-update-" + random;
      if (::mkdirat(parent_, name_.c_str(), 0700) != 0) {
        if (errno == EEXIST) continue;
        return;
      }
      // Someone else who can write the folder may have put another folder at the name since:
      // only the one made here (this user's, closed to others) is taken, else another is made.
      fd_ = ::openat(parent_, name_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      struct stat st {};
      if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)) {
        ::close(fd_);
        fd_ = -1;
      }
    }
    if (fd_ < 0) errno = EPERM;
  }
  ~StagingFolder() {
    if (fd_ < 0) return;
    for (const std::string& entry : entries_) ::unlinkat(fd_, entry.c_str(), 0);
    // The name is removed only if it named this folder a moment before; should someone swap in a
    // folder of their own in between, only an empty one can go (AT_REMOVEDIR takes nothing else).
    struct stat mine {}, named {};
    if (::fstat(fd_, &mine) == 0 && ::fstatat(parent_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        mine.st_dev == named.st_dev && mine.st_ino == named.st_ino)
      ::unlinkat(parent_, name_.c_str(), AT_REMOVEDIR);
    ::close(fd_);
  }
  StagingFolder(const StagingFolder&) = delete;
  StagingFolder& operator=(const StagingFolder&) = delete;

  int fd() const { return fd_; }
  // Notes an entry made in it, to be removed with it.
  void holds(const std::string& entry) { entries_.push_back(entry); }

 private:
  int parent_;
  int fd_ = -1;
  std::string name_;
  std::vector<std::string> entries_;
};

std::string failureDetails(const std::string& path) {
  const int error = errno;  // before the conversions below can change it
  return "文件：" + utf8ToGbk(path) + "（" + systemErrorText(error) + "）";
}

bool sameFile(int fd, int dir, const std::string& name) {
  struct stat held {}, named {};
  return ::fstat(fd, &held) == 0 && ::fstatat(dir, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

}  // namespace

bool replaceProgramFiles(const std::vector<ProgramFile>& files, std::string* error) {
  std::string why;
  if (!error) error = &why;
  if (files.empty()) return true;
  const std::string folder = folderOf(files.back().path);
  for (const ProgramFile& file : files) {
    if (folderOf(file.path) != folder) {
      *error = "文件：" + utf8ToGbk(file.path) + "（不在程序所在的文件夹中）";
      return false;
    }
  }
  const OpenFolder dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.fd() < 0) {
    *error = failureDetails(folder);
    return false;
  }
  StagingFolder staging(dir.fd());
  if (staging.fd() < 0) {
    *error = failureDetails(folder);
    return false;
  }
  // A new file gets the program's permission bits.
  struct stat st {};
  const std::string programName = baseNameOf(files.back().path);
  const mode_t programMode = ::fstatat(dir.fd(), programName.c_str(), &st, 0) == 0 ? (st.st_mode & 07777) : 0755;

  // Everything that can fail before a file is replaced: each download linked into the staging
  // folder with its permission bits, and each old file kept there to be put back.
  std::vector<bool> hadOld;
  for (const ProgramFile& file : files) {
    const std::string name = baseNameOf(file.path);
    const bool exists = ::fstatat(dir.fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    const mode_t mode = exists && S_ISREG(st.st_mode) ? (st.st_mode & 07777) : programMode;
    if (::fchmod(file.download->fd(), mode | S_IRUSR | S_IXUSR) != 0 ||
        !file.download->linkAt(staging.fd(), "new-" + name)) {
      *error = failureDetails(file.path);
      return false;
    }
    staging.holds("new-" + name);
    if (exists) {
      if (::linkat(dir.fd(), name.c_str(), staging.fd(), ("old-" + name).c_str(), 0) != 0) {
        *error = failureDetails(file.path);
        return false;
      }
      staging.holds("old-" + name);
    }
    hadOld.push_back(exists);
  }

  for (size_t i = 0; i < files.size(); ++i) {
    const std::string name = baseNameOf(files[i].path);
    if (UpdateRenameHook hook = gBeforeRename.get()) hook(files[i].path);
    if (::renameat(staging.fd(), ("new-" + name).c_str(), dir.fd(), name.c_str()) == 0) continue;
    *error = failureDetails(files[i].path);
    // The files replaced so far get their old ones back; one that was new goes again.
    for (size_t j = i; j-- > 0;) {
      const std::string done = baseNameOf(files[j].path);
      if (hadOld[j])
        ::renameat(staging.fd(), ("old-" + done).c_str(), dir.fd(), done.c_str());
      else if (sameFile(files[j].download->fd(), dir.fd(), done))
        ::unlinkat(dir.fd(), done.c_str(), 0);
    }
    ::fsync(dir.fd());
    return false;
  }
  // The renames reach the disk with the folder's entries.
  ::fsync(dir.fd());
  return true;
}

void installUpdateAndExit(const std::vector<ProgramFile>& files) {
  std::string error;
  if (!replaceProgramFiles(files, &error)) {
    refuseUpdate("无法替换程序文件，升级未完成，原来的程序未改动。", error);
    return;
  }
  QProcess program;
  program.setProgram(QString::fromStdString(files.back().path));
  program.setProcessEnvironment(gui::startedProgramEnvironment());
  program.startDetached();
  gui::endProgram(0);
}

UpdateInstaller setUpdateInstaller(UpdateInstaller installer) { return putIn(gInstaller, std::move(installer)); }

UpdateRenameHook setBeforeUpdateRename(UpdateRenameHook hook) { return putIn(gBeforeRename, std::move(hook)); }

void registerUpdaterWindow() { gui::registerWindowClass(kUpdaterWindowId, setUpUpdaterWindow); }
