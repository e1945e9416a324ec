/*
 * Decides from the check marks alone whether the merge command may run.
 */
#include "merge/merge_enable.h"

#include "image/platform.h"

namespace zor {

bool mergeCommandEnabled(const CheckedRows& c, int platform) {
  const bool nxp = platform == kPlatformNxp5209;
  // Either RAMInit or USBLoad alone disables the command on every platform.
  if (c[kRowRamInit] != c[kRowUsbLoad]) return false;
  if (nxp && c[kRowCpLoad] != c[kRowCp]) return false;
  if (c[kRowLogo] && !c[kRowFlash]) return false;

  const bool noBootPair = !c[kRowRamInit] && !c[kRowUsbLoad];
  const bool bootChain = c[kRowRamInit] && c[kRowUsbLoad] && c[kRowXldr] && c[kRowIpl];
  // On NXP5209 both CPLoad and CP must be checked. Elsewhere any one of CPLoad, CP or ModemNV is
  // enough, so CP alone enables the merge.
  const bool modem =
      nxp ? c[kRowCpLoad] && c[kRowCp] : c[kRowCpLoad] || c[kRowCp] || c[kRowModemNv];
  const bool secondModem =
      platform == kPlatformDualModule && (c[kRowCpLoad1] || c[kRowCp1] || c[kRowModemNv1]);
  // XLDR or IPL counts alone only when neither boot pair row is checked.
  return bootChain || (c[kRowXldr] && noBootPair) || (c[kRowIpl] && noBootPair) || c[kRowFlash] ||
         c[kRowCustomer] || modem || secondModem;
}

}  // namespace zor
