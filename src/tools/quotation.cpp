#include "tools/quotation.h"

#include "gui/kit.h"
#include "util/datetime.h"
#include "util/text.h"

namespace {

// The run-time targets in the order the quotation lists them: box name, text.
constexpr const char* kTargets[][2] = {
    {"组合框_客户端", " 客户端"}, {"组合框_服务端", " 服务端"}, {"组合框_代理端", " 代理端"},
    {"组合框_安卓", " 安卓APP"},  {"组合框_苹果IOS", " 苹果IOS"},
};

void setUpQuotationWindow(gui::Window& w) {
  w.button("按钮1").onClick = [&w] { gui::platform().clipboard->setText(buildQuotationText(w)); };
  w.button("按钮2").onClick = [&w] {
    // A failed capture leaves the clipboard empty rather than holding an older content.
    gui::platform().clipboard->setImage(captureQuotationPicture(w));
  };
}

}  // namespace

std::string buildQuotationText(const gui::Window& w) {
  std::string targets;
  for (const auto& target : kTargets)
    if (w.checkBox(target[0]).checked()) targets += target[1];
  // The multi-line box hands its lines over with LF alone; the quotation's lines end in CR LF.
  const std::string note = replaceText(replaceText(w.edit("编辑框_售后补充说明").text(), "\r\n", "\n"), "\n", "\r\n");
  const std::string sourceFiles = w.combo("组合框_是否提供源文件").text();
  const gui::DateBox& date = w.dateBox("日期框_预计完成时间");

  std::string text;
  text += "【项目代码】" + w.edit("编辑框_项目代码").text();
  text += "\r\n【价格】" + w.edit("编辑框_价格").text();
  text += "\r\n【项目标题】" + w.edit("编辑框_项目标题").text();
  text += "\r\n【框架结构】" + w.combo("组合框_框架结构").text();
  text += "\r\n【协议类型】" + w.combo("组合框_协议类型").text();
  text += "\r\n【运行框架】" + targets;
  text += "\r\n【数据库】" + w.combo("组合框_数据库").text();
  text += "\r\n【售后模式】" + w.combo("组合框_售后模式").text();
  text += "\r\n【售后补充】" + note;
  text += "\r\n【开发语言】" + w.combo("组合框_开发语言").text();
  text += "\r\n【是否提供源文件】" + sourceFiles;
  if (sourceFiles == "另收费") text += "\r\n【源码价格】" + w.edit("编辑框_源码价格").text() + " RMB";
  text += "\r\n【预计完成时间】" +
          formatDateTime(makeTimeValue(date.year(), date.month(), date.day()), 1, 1);
  return text;
}

QImage captureQuotationPicture(const gui::Window& w) { return w.frame("外形框1").grab(); }

void registerQuotationWindow() { gui::registerWindowClass(kQuotationWindowId, setUpQuotationWindow); }
