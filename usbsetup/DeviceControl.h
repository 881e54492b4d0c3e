// The device's ActiveX control, shipped beside the installer as Zarn.ocx.
#pragma once

// Copies Zarn.ocx from the program folder over the copy in the Windows folder (clearing its
// read-only attribute first) and asks the Windows folder's copy to register itself. Silent in
// every case: a missing, unloadable or failing control does not stop the installation.
void RegisterDeviceControl();
