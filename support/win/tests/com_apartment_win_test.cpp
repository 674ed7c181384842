// The COM scope: it undoes only what it did, so a thread already in the other model keeps its apartment.
#include <gtest/gtest.h>

#include <windows.h>
#include <objbase.h>

#include "support/win/com_apartment_win.h"
#include "support/win/handle_win.h"

namespace {

using RezIru::ComApartment;

// Runs body on a thread of its own, so that each case starts without COM.
template <typename Body>
void OnFreshThread(Body body) {
  struct Call {
    static DWORD WINAPI Run(void* p) {
      (*static_cast<Body*>(p))();
      return 0;
    }
  };
  RezIru::KernelHandle thread(CreateThread(nullptr, 0, &Call::Run, &body, 0, nullptr));
  ASSERT_TRUE(thread);
  WaitForSingleObject(thread.get(), INFINITE);
}

TEST(ComApartment, NestedScopesCountAndTheLastOneLeaves) {
  HRESULT outer = E_FAIL, inner = E_FAIL, afterwards = E_FAIL;
  OnFreshThread([&] {
    {
      ComApartment a;
      outer = a.Result();
      {
        ComApartment b;
        inner = b.Result();
      }
    }
    // Left the single-threaded apartment: the other model is open again.
    afterwards = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    if (SUCCEEDED(afterwards)) CoUninitialize();
  });
  EXPECT_EQ(outer, S_OK);
  EXPECT_EQ(inner, S_FALSE);
  EXPECT_EQ(afterwards, S_OK);
}

TEST(ComApartment, AThreadInTheOtherModelKeepsIt) {
  HRESULT refused = E_FAIL, stillThere = E_FAIL;
  OnFreshThread([&] {
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    {
      ComApartment a(COINIT_APARTMENTTHREADED);
      refused = a.Result();
    }
    stillThere = CoInitializeEx(nullptr, COINIT_MULTITHREADED);  // S_FALSE: still initialised, not undone
    CoUninitialize();
    CoUninitialize();
  });
  EXPECT_EQ(refused, RPC_E_CHANGED_MODE);
  EXPECT_EQ(stillThere, S_FALSE);
}

}  // namespace
