# The updater settings of the bundle. The updater framework refuses to start without a usable
# EdDSA public key and shows "Unable to Check For Updates" a few seconds after launch; a feed at
# the example address is never answered. So a macOS release build that would ship either does not
# configure; a development build says so with TESSERA_DEVELOPMENT_BUILD=ON. Other systems are no
# release: without a key they take the test key (cmake/test-signing-key.pub).
set(TESSERA_EXAMPLE_FEED_URL "https://updates.tessera.example/mac/appcast.xml")
set(TESSERA_FEED_URL "${TESSERA_EXAMPLE_FEED_URL}" CACHE STRING "SUFeedURL (the appcast's https address)")
set(TESSERA_PUBLIC_ED_KEY "" CACHE STRING
  "SUPublicEDKey (base64 EdDSA public key of the release signer, as Sparkle's generate_keys prints it)")
if(NOT APPLE AND NOT TESSERA_PUBLIC_ED_KEY)
  file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/test-signing-key.pub TESSERA_PUBLIC_ED_KEY REGEX "^[^#]")
endif()
option(TESSERA_DEVELOPMENT_BUILD "A macOS build without the release's updater settings (its updater will not start)" OFF)

# 32 bytes in base64 are 43 characters and one "=", the last character carrying 4 bits.
set(_ed_key_pattern "^[A-Za-z0-9+/]+[AEIMQUYcgkosw048]=$")
string(LENGTH "${TESSERA_PUBLIC_ED_KEY}" _key_length)
if(TESSERA_PUBLIC_ED_KEY AND (NOT _key_length EQUAL 44 OR NOT TESSERA_PUBLIC_ED_KEY MATCHES "${_ed_key_pattern}"))
  message(FATAL_ERROR "TESSERA_PUBLIC_ED_KEY \"${TESSERA_PUBLIC_ED_KEY}\" is no EdDSA public key: "
    "give the 44-character base64 text (32 bytes) that Sparkle's generate_keys prints.")
endif()
if(APPLE AND NOT TESSERA_DEVELOPMENT_BUILD)
  if(NOT TESSERA_PUBLIC_ED_KEY)
    message(FATAL_ERROR "A macOS release build needs the updater's public key: pass "
      "-DTESSERA_PUBLIC_ED_KEY=<the base64 public key Sparkle's generate_keys prints>. Without it "
      "the updater does not start. For a development build whose updater need not work, pass "
      "-DTESSERA_DEVELOPMENT_BUILD=ON.")
  endif()
  if(TESSERA_FEED_URL STREQUAL TESSERA_EXAMPLE_FEED_URL OR NOT TESSERA_FEED_URL)
    message(FATAL_ERROR "A macOS release build needs the address of its update feed: pass "
      "-DTESSERA_FEED_URL=https://<your host>/<path>/appcast.xml (${TESSERA_EXAMPLE_FEED_URL} is "
      "an example nobody answers). For a development build, pass -DTESSERA_DEVELOPMENT_BUILD=ON.")
  endif()
endif()
