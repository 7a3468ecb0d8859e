/*
 * Drives the quotation window's form and checks the text built from it, both untouched and filled.
 * It also checks the picture of the form panel that the second button puts on the test clipboard.
 * The fixture loads a fresh window for each test and fixes the completion date, which makes the
 * last line of every expected text known.
 */
#include <gtest/gtest.h>

#include "gui/kit.h"
#include "tool_fixture_helpers.h"
#include "tools/quotation.h"

namespace {

class QuotationTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    w = gui::Window::load(kQuotationWindowId);
    ASSERT_NE(w, nullptr);
    // Every expected text ends with this date, so it is set before any test reads the form.
    w->dateBox("日期框_预计完成时间").setDate(2017, 3, 9);
  }
  gui::Window* w = nullptr;
};

TEST_F(QuotationTest, TextOfTheUntouchedForm) {
  // The first button puts the built text on the test clipboard, where it is read back.
  w->button("按钮1").fireClick();
  EXPECT_EQ(platform->clipboard.text(),
            "【项目代码】\r\n【价格】\r\n【项目标题】\r\n【框架结构】C/S\r\n【协议类型】无\r\n【运行框架】\r\n"
            "【数据库】无\r\n【售后模式】无售后\r\n【售后补充】\r\n【开发语言】C++\r\n【是否提供源文件】提供\r\n"
            "【预计完成时间】2017-03-09");
}

TEST_F(QuotationTest, TextOfAFilledForm) {
  w->edit("编辑框_项目代码").setText("A-17");
  // The spaces around the price are kept as typed, as the expected text shows.
  w->edit("编辑框_价格").setText(" 800 ");
  w->edit("编辑框_项目标题").setText("进销存系统");
  w->combo("组合框_框架结构").select(2);
  w->combo("组合框_协议类型").select(2);
  for (const char* box : {"组合框_客户端", "组合框_服务端", "组合框_代理端", "组合框_安卓", "组合框_苹果IOS"})
    w->checkBox(box).setChecked(true);
  w->combo("组合框_数据库").select(2);
  w->combo("组合框_售后模式").select(3);
  w->edit("编辑框_售后补充说明").setText("第一行\r\n第二行");
  w->combo("组合框_开发语言").select(2);
  w->combo("组合框_是否提供源文件").select(3);
  w->edit("编辑框_源码价格").setText("300");
  w->dateBox("日期框_预计完成时间").setDate(2018, 11, 20);
  EXPECT_EQ(buildQuotationText(*w),
            "【项目代码】A-17\r\n【价格】 800 \r\n【项目标题】进销存系统\r\n【框架结构】B/S\r\n【协议类型】TCP\r\n"
            "【运行框架】 客户端 服务端 代理端 安卓APP 苹果IOS\r\n【数据库】ACCESS(MDB)\r\n【售后模式】免费三个月\r\n"
            "【售后补充】第一行\r\n第二行\r\n【开发语言】Java\r\n【是否提供源文件】另收费\r\n【源码价格】300 RMB\r\n"
            "【预计完成时间】2018-11-20");

  // The source price line belongs to "另收费" only.
  w->combo("组合框_是否提供源文件").select(2);
  // Unchecking two boxes removes just their words from the framework line, and the remaining words
  // keep their order.
  w->checkBox("组合框_客户端").setChecked(false);
  w->checkBox("组合框_代理端").setChecked(false);
  const std::string text = buildQuotationText(*w);
  EXPECT_NE(text.find("【运行框架】 服务端 安卓APP 苹果IOS\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("【是否提供源文件】不提供\r\n【预计完成时间】2018-11-20"), std::string::npos) << text;
  EXPECT_EQ(text.find("【源码价格】"), std::string::npos);
}

TEST_F(QuotationTest, PictureOfTheFormPanelGoesToTheClipboard) {
  w->edit("编辑框_项目标题").setText("进销存系统");
  w->button("按钮2").fireClick();
  const QImage picture = platform->clipboard.image();
  ASSERT_FALSE(picture.isNull());
  const gui::Frame& panel = w->frame("外形框1");
  // The picture is the panel's size scaled by the device pixel ratio, so it is compared in device
  // pixels.
  EXPECT_EQ(picture.width(), panel.width() * picture.devicePixelRatio());
  EXPECT_EQ(picture.height(), panel.height() * picture.devicePixelRatio());
  // It is the form as it looks now: another title gives another picture.
  w->edit("编辑框_项目标题").setText("客服系统");
  w->button("按钮2").fireClick();
  EXPECT_NE(platform->clipboard.image(), picture);
}

}  // namespace
