// The one source of zendri_test_pch (CMakeLists.txt): the object library exists only to make the
// precompiled header the test binaries share, and nothing links this file's object.
