modloader.so
// Message description and the message link with its serial link driver.
msgdesc.so
msglink.so
seriallink.so
