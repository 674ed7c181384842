// The interface of every repair item, and its do-nothing base. Results are 32-bit Booleans.
#pragma once

#include <windows.h>

struct IModuleKillClient {
  virtual BOOL SetParam(int value) = 0;  // stores a caller-given value; true
  virtual BOOL QuickCheck() = 0;         // wants repair without special handling
  virtual BOOL Check() = 0;              // the setting is broken and should be repaired
  virtual BOOL Fix() = 0;                // true on success
  virtual BOOL IsEnabled() = 0;          // always true
protected:
  ~IModuleKillClient() = default;
};

class IModuleKillClientNull : public IModuleKillClient {
public:
  virtual ~IModuleKillClientNull() = default;
  BOOL SetParam(int value) override {
    m_param = value;
    return TRUE;
  }
  BOOL QuickCheck() override { return FALSE; }
  BOOL Check() override { return FALSE; }
  BOOL Fix() override { return FALSE; }
  BOOL IsEnabled() override { return TRUE; }

protected:
  int m_param = 0;
};
