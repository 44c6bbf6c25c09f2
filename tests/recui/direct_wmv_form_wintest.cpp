// "直接录制WMV设置" in-process from its product layout: every size preset of
// "常用:" fills the width and height that the WMV export's form gives for the
// same preset ("320*240(MP4)" is 320 x 240 in both) and selects
// "设置为 宽度:". Windows only.
#include <gtest/gtest.h>

#include "DWmvForm_win.h"
#include "SysUtils.h"
#include "WmvExportRules.h"

TEST(DirectWmvForm, SizePresetsGiveTheExportsSizes) {
  TDWmvForm form(Application);
  ASSERT_EQ(form.ComboBox2->Items()->Count(), kWmvSizePresetCount);
  EXPECT_EQ(form.ComboBox2->Items()->Strings(7), AnsiString("320*240(MP4)"));
  for (int i = 0; i < kWmvSizePresetCount; ++i) {
    SCOPED_TRACE(kWmvSizePresets[i].item);
    form.RadioButton3->SetChecked(true);
    form.ComboBox2->SetItemIndex(i);
    form.ComboBox2Select(form.ComboBox2);
    EXPECT_EQ(form.Edit1->Text(), IntToStr(kWmvSizePresets[i].width));
    EXPECT_EQ(form.Edit3->Text(), IntToStr(kWmvSizePresets[i].height));
    EXPECT_TRUE(form.RadioButton5->Checked());
  }
}
