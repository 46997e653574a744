/*
 * Registers the skinned controls with the layout loader from a static initializer, so repeated
 * calls do nothing.
 */
#include "SkinControls.h"

void RegisterSkinControls() {
  // The lambda runs on the first call, and C++ makes concurrent callers wait for it to finish.
  static const bool registered = [] {
    RegisterPNGButtonLayout();
    RegisterCapButtonLayout();
    RegisterTextButtonLayout();
    RegisterCKBoxLayout();
    RegisterRadioBtnLayout();
    RegisterSkinTrackBarLayout();
    RegisterUpDownLayout();
    RegisterGeneralDialogPanelLayout();
    RegisterLineEditLayout();
    RegisterPanelDBLayout();
    RegisterSkinScrollBarLayout();
    RegisterScrollViewLayout();
    RegisterTableViewLayout();
    RegisterListViewBaseLayout();
    RegisterListViewTextLayout();
    RegisterListViewMoveLayout();
    RegisterListPanelLayout();
    RegisterTransSkinScrollBarLayout();
    RegisterComboBoxLayout();
    return true;
  }();
  (void)registered;
}
