#include "tools/updater.h"

#include <sys/stat.h>

#include <QCoreApplication>
#include <QProcess>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "gui/kit.h"
#include "tools/update_download.h"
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
constexpr const char* kDownloadFileName = "RERURA5.exe.tmp";
constexpr const char* kMessageTitle = "升级";

Shared<UpdateInstaller> gInstaller;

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

// The digest the download must have: the update answer's, else the setting's.
std::string expectedDigest() {
  std::string digest = lowerHex(gUpdateSha256.get());
  if (digest.empty()) digest = lowerHex(getSetting("update-sha256", ""));
  return digest;
}

// Tells the seller why the update was not taken in, in the window while it is open and in a box.
void refuseUpdate(const std::string& message) {
  postToUi([message] {
    if (gui::Window* w = gui::findWindowById(kUpdaterWindowId)) {
      w->timer("时钟").setInterval(0);
      gui::Label& label = w->label("透明标签1");
      label.setRect(0, label.top(), w->width(), label.height());
      label.setText(message);
    }
    gui::platform().dialogs->information(gui::findWindowById(kUpdaterWindowId), kMessageTitle, message);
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

std::string updateDownloadPath() {
  const std::string program = updateProgramPath();
  const size_t slash = program.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : program.substr(0, slash);
  return folder + "/" + kDownloadFileName;
}

void startUpdateDownload() {
  const std::string url = trimBlanks(gUpdateUrl.get());
  const std::string digest = expectedDigest();
  const std::string path = updateDownloadPath();
  const long long cap = getSettingNumber("update-max-bytes", kDefaultUpdateCap);
  gUpdateTotalBytes.set(0);
  gUpdateReceivedBytes.set(0);
  if (!isHttpsAddress(url)) {
    refuseUpdate("升级文件的地址不是 https 地址，已拒绝下载。");
    return;
  }
  if (!isSha256Hex(digest)) {
    refuseUpdate("升级信息没有给出升级文件的 SHA-256 校验值，已拒绝下载。");
    return;
  }
  startThread([url, digest, path, cap] {
    UpdateTransferOptions options;
    options.url = url;
    options.maxBytes = cap > 0 ? cap : kDefaultUpdateCap;
    options.progress = [](long long total, long long now) {
      if (total > 0) gUpdateTotalBytes.set(static_cast<double>(total));
      gUpdateReceivedBytes.set(static_cast<double>(now));
      return true;
    };
    const UpdateTransferResult result = downloadUpdateFile(options, path);
    if (result.tooLarge) {
      refuseUpdate("升级文件超过大小上限，已拒绝下载。");
      return;
    }
    // A failed download leaves the window as it is: the seller closes it.
    if (!result.ok) return;
    gUpdateTotalBytes.set(static_cast<double>(result.bytes));
    gUpdateReceivedBytes.set(static_cast<double>(result.bytes));
    if (sha256FileHex(path) != digest) {
      std::remove(path.c_str());
      refuseUpdate("下载的升级文件与升级信息给出的 SHA-256 校验值不符，已拒绝安装。");
      return;
    }
    postToUi([path] {
      UpdateInstaller installer = gInstaller.get();
      if (installer)
        installer(path);
      else
        installUpdateAndExit(path);
    });
  });
}

bool replaceProgramFile(const std::string& downloaded, const std::string& program, std::string* error) {
  struct stat st {};
  const mode_t mode = ::stat(program.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0755;
  if (::chmod(downloaded.c_str(), mode | S_IRUSR | S_IXUSR) != 0 ||
      std::rename(downloaded.c_str(), program.c_str()) != 0) {
    if (error) *error = std::strerror(errno);
    return false;
  }
  return true;
}

void installUpdateAndExit(const std::string& downloaded) {
  const std::string program = updateProgramPath();
  std::string error;
  if (!replaceProgramFile(downloaded, program, &error)) {
    std::remove(downloaded.c_str());
    gui::platform().dialogs->information(gui::findWindowById(kUpdaterWindowId), kMessageTitle,
                                         "无法替换程序文件，升级未完成。");
    return;
  }
  QProcess::startDetached(QString::fromStdString(program), {});
  gui::endProgram(0);
}

UpdateInstaller setUpdateInstaller(UpdateInstaller installer) {
  return gInstaller.update([&](UpdateInstaller& current) {
    UpdateInstaller previous = std::move(current);
    current = std::move(installer);
    return previous;
  });
}

void registerUpdaterWindow() { gui::registerWindowClass(kUpdaterWindowId, setUpUpdaterWindow); }
