// The USB side of the station: the USB link driver (it loads Linkswitch.so
// itself) and the USB host enumeration module.
usbpipe.so
usbhosttest.so
