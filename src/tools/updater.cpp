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
#include <cstring>
#include <utility>

#include "gui/kit.h"
#include "tools/update_download.h"
#include "util/encoding.h"
#include "util/settings.h"
#include "util/text.h"
#include "util/threads.h"

SharedText gUpdateUrl;
SharedText gUpdateNotes;
SharedText gUpdateSha256;
SharedText gUpdateProgramPath;
Shared<double> gUpdateTotalBytes;
Shared<double> gUpdateReceivedBytes;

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

// Why a download that ended without a file failed: the seller's words first, then, when there is
// more to say, the details for the box.
std::pair<std::string, std::string> downloadFailure(const UpdateTransferResult& result, const std::string& folder) {
  const int error = result.fileError;
  if (error == EACCES || error == EPERM || error == EROFS)
    return {"程序所在的文件夹不能写入，升级需由它的所有者（如管理员）安装，程序未更新。",
            "文件夹：" + utf8ToGbk(folder) + (error == EROFS ? "（只读的文件系统）" : "（没有写入权限）")};
  if (error != 0)
    return {"无法在程序所在的文件夹中写入升级文件，程序未更新。",
            "文件夹：" + utf8ToGbk(folder) + "（" + utf8ToGbk(std::strerror(error)) + "）"};
  if (result.tooLarge) return {"升级文件超过大小上限，已拒绝下载。", ""};
  if (result.status >= 300)
    return {"下载升级文件失败：服务器回答 " + std::to_string(result.status) + "，程序未更新。", ""};
  return {"下载升级文件失败：连接中断或超时，程序未更新。", ""};
}

std::string folderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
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
    const double total = gUpdateTotalBytes.get();
    if (total > 0) {
      const double percent = std::round(gUpdateReceivedBytes.get() / total * 100.0);
      bar.setPosition(static_cast<int>(std::clamp(percent, 0.0, 100.0)));
    }
  };
}

}  // namespace

void resetUpdateGlobals() {
  gUpdateUrl.reset();
  gUpdateNotes.reset();
  gUpdateSha256.reset();
  gUpdateProgramPath.reset();
  gUpdateTotalBytes.reset();
  gUpdateReceivedBytes.reset();
}

std::string updateProgressText(int percent) { return "稍等一下，程序已更新了：" + std::to_string(percent) + "%"; }

std::string updateProgramPath() {
  const std::string set = gUpdateProgramPath.get();
  if (!set.empty()) return set;
  return QCoreApplication::applicationFilePath().toStdString();
}

std::string updateProgramFolder() { return folderOf(updateProgramPath()); }

void startUpdateDownload() {
  const std::string url = trimBlanks(gUpdateUrl.get());
  std::string refusal;
  const std::string digest = expectedDigest(&refusal);
  const std::string folder = updateProgramFolder();
  const long long cap = getSettingNumber("update-max-bytes", kDefaultUpdateCap);
  gUpdateTotalBytes.set(0);
  gUpdateReceivedBytes.set(0);
  if (!isHttpsAddress(url)) {
    refuseUpdate("升级文件的地址不是 https 地址，已拒绝下载。");
    return;
  }
  if (digest.empty()) {
    refuseUpdate(refusal);
    return;
  }
  startThread([url, digest, folder, cap] {
    UpdateTransferOptions options;
    options.url = url;
    options.maxBytes = cap > 0 ? cap : kDefaultUpdateCap;
    options.progress = [](long long total, long long now) {
      if (total > 0) gUpdateTotalBytes.set(static_cast<double>(total));
      gUpdateReceivedBytes.set(static_cast<double>(now));
      return true;
    };
    const UpdateTransferResult result = downloadUpdateFile(options, folder);
    if (workersStopRequested()) return;  // the program is ending: nothing to say, nothing to take in
    if (!result.ok) {
      const auto [message, details] = downloadFailure(result, folder);
      refuseUpdate(message, details);
      return;
    }
    gUpdateTotalBytes.set(static_cast<double>(result.bytes));
    gUpdateReceivedBytes.set(static_cast<double>(result.bytes));
    // The digest is taken through the descriptor that the install uses too.
    if (result.file->sha256Hex() != digest) {
      refuseUpdate("下载的升级文件与升级信息给出的 SHA-256 校验值不符，已拒绝安装。");
      return;
    }
    postToUi([file = result.file] {
      UpdateInstaller installer = gInstaller.get();
      if (installer)
        installer(*file);
      else
        installUpdateAndExit(*file);
    });
  });
}

ProgramReplaced replaceProgramFile(UpdateFile& downloaded, const std::string& program, std::string* error) {
  struct stat st {};
  const mode_t mode = ::stat(program.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0755;
  if (::fchmod(downloaded.fd(), mode | S_IRUSR | S_IXUSR) != 0) {
    if (error) *error = std::strerror(errno);
    return ProgramReplaced::kFailed;
  }
  if (!downloaded.giveName(error)) return ProgramReplaced::kFailed;
  if (UpdateRenameHook hook = gBeforeRename.get()) hook(downloaded.name());
  // Renaming moves whatever the name holds: only the file that was checked may go.
  if (!downloaded.nameHoldsIt()) return ProgramReplaced::kSwapped;
  if (std::rename(downloaded.name().c_str(), program.c_str()) != 0) {
    if (error) *error = std::strerror(errno);
    return ProgramReplaced::kFailed;
  }
  downloaded.nameTaken();
  // The rename itself reaches the disk with the folder's entry.
  const int dir = ::open(folderOf(program).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return ProgramReplaced::kDone;
}

void installUpdateAndExit(UpdateFile& downloaded) {
  const std::string program = updateProgramPath();
  std::string error;
  switch (replaceProgramFile(downloaded, program, &error)) {
    case ProgramReplaced::kDone:
      break;
    case ProgramReplaced::kSwapped:
      refuseUpdate("校验过的升级文件在安装前被换成了别的文件，已拒绝安装，程序未更新。");
      return;
    case ProgramReplaced::kFailed:
      refuseUpdate("无法替换程序文件，升级未完成。");
      return;
  }
  QProcess::startDetached(QString::fromStdString(program), {});
  gui::endProgram(0);
}

UpdateInstaller setUpdateInstaller(UpdateInstaller installer) { return putIn(gInstaller, std::move(installer)); }

UpdateRenameHook setBeforeUpdateRename(UpdateRenameHook hook) { return putIn(gBeforeRename, std::move(hook)); }

void registerUpdaterWindow() { gui::registerWindowClass(kUpdaterWindowId, setUpUpdaterWindow); }
