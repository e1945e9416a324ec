// The test drivers: core utilities, the main test driver, parameter
// sections, and the modules whose initialisation entries the framework
// start runs.
testcore.so
testmain.so
paramdata.so
adctest.so
simtest.so
basebandtest.so
pmictest.so
