// TDataTables: an owning list of tables and the top of the notification
// chain. Every table whose Parent is a container forwards each notification
// it raises, even when the table's own PreventEvent is set.

#include "datatable/UpdateBracket.h"
#include "datatable/VoDataTable.h"
#include "text/Error.h"

namespace vo {

// The property row has no owning table; splitting nine commas gives ten empty fields, id 0 marks
// it as a property row, and its changed flag is cleared after Init has notified.
TDataTables::TDataTables() {
  FPropertyRow = std::make_unique<TRow>(nullptr);
  FPropertyRow->Init(std::u16string(9, u','), u',');
  FPropertyRow->FId = 0;
  FPropertyRow->FIsProp = true;
  FPropertyRow->FDataChanged = false;
}

TDataTables::~TDataTables() = default;

TDataTable& TDataTables::Items(int32_t Index) {
  if (Index < 0 || Index >= ItemCount()) throw EListError(Index);
  return *FItems[size_t(Index)];
}

const TDataTable& TDataTables::Items(int32_t Index) const {
  if (Index < 0 || Index >= ItemCount()) throw EListError(Index);
  return *FItems[size_t(Index)];
}

void TDataTables::EndUpdate(TDataTableChangeMode ChangeMode, int32_t TCount, TDataTable* ADataTable,
                            int32_t TIndex) {
  // Only the outermost bracket notifies: when CopyFrom calls AddItem, AddItem's EndUpdate takes
  // the count from 2 to 1 and stays silent, and CopyFrom's own EndUpdate takes it from 1 to 0 and
  // raises the single cmTablesInit.
  if (--FUpdateCount == 0) DoDataChanged(ChangeMode, TCount, ADataTable, TIndex);
}

TDataTable& TDataTables::AddItem(std::unique_ptr<TDataTable> ADataTable) {
  if (!ADataTable) throw InvalidArgument("TDataTables::AddItem: no table");
  BeginUpdate();
  TDataTable* added = nullptr;
  // The notification reports the last table and its position, ItemCount() - 1; with an empty list
  // it carries a null table and index -1.
  RunThenEndUpdate(
      [&] {
        ReserveOneMore(FItems);
        ADataTable->FParent = this;
        added = ADataTable.get();
        FItems.push_back(std::move(ADataTable));
      },
      [&] { EndUpdate(cmTableAdd, 1, FItems.empty() ? nullptr : FItems.back().get(), ItemCount() - 1); });
  return *added;
}

TDataTable& TDataTables::AddItem(const TDataTable& ADataTable) {
  BeginUpdate();
  TDataTable* added = nullptr;
  RunThenEndUpdate(
      [&] {
        // The parent is set before CopyFrom, so the copy forwards its notifications here; the open
        // bracket silences them.
        auto copy = std::make_unique<TDataTable>(std::u16string(), TColumnSet());
        copy->FParent = this;
        copy->CopyFrom(ADataTable, false, 0);
        ReserveOneMore(FItems);
        added = copy.get();
        FItems.push_back(std::move(copy));
      },
      [&] { EndUpdate(cmTableAdd, 1, FItems.empty() ? nullptr : FItems.back().get(), ItemCount() - 1); });
  return *added;
}

void TDataTables::CopyFrom(const TDataTables& ADataTables, int32_t MaxCount) {
  if (&ADataTables == this) {
    // Clear would destroy the source first; copy from a snapshot instead.
    TDataTables snapshot;
    snapshot.CopyFrom(*this, 0);
    CopyFrom(snapshot, MaxCount);
    return;
  }
  BeginUpdate();
  RunThenEndUpdate(
      [&] {
        Clear();
        for (int32_t i = 0; i < ADataTables.ItemCount(); ++i) {
          // A MaxCount of zero or less copies every table, so CopyFrom(x, 0) is a full copy.
          if (MaxCount > 0 && i >= MaxCount) break;
          AddItem(*ADataTables.FItems[size_t(i)]);
        }
      },
      [&] { EndUpdate(cmTablesInit, -1, nullptr, -1); });
}

void TDataTables::Assign(const TPersistent* Source) {
  // Any source that is not a container, null included, goes to the base class, which raises the
  // assignment error.
  const auto* source = Source != nullptr ? Source->AsDataTables() : nullptr;
  if (source == nullptr) {
    TPersistent::Assign(Source);
    return;
  }
  BeginUpdate();
  RunThenEndUpdate(
      [&] {
        CopyFrom(*source, 0);
        // The property row and tag are copied inside the same bracket as the tables, so listeners
        // see one cmTablesInit in all.
        FPropertyRow->CopyFrom(*source->FPropertyRow);
        FTag = source->FTag;
      },
      [&] { EndUpdate(cmTablesInit, -1, nullptr, -1); });
}

void TDataTables::Clear() {
  // Clearing an empty container raises no cmTablesClear.
  if (FItems.empty()) return;
  FItems.clear();
  DoDataChanged(cmTablesClear, -1, nullptr, -1);
}

void TDataTables::SetDataChanged(bool Value) {
  // Setting true notifies like a change; setting false clears the flags down the tree and notifies
  // no one.
  if (Value) {
    FDataChanged = true;
    DoDataChanged(cmDirect, -1, nullptr, -1);
    return;
  }
  FDataChanged = false;
  FPropertyRow->FDataChanged = false;
  for (auto& table : FItems) table->SetDataChanged(false);
}

void TDataTables::SetFileName(const std::u16string& Value) {
  if (Value != FFileName) FFileName = Value;
}

int32_t TDataTables::IndexOf(const TDataTable* ADataTable) const {
  for (size_t i = 0; i < FItems.size(); ++i) {
    if (FItems[i].get() == ADataTable) return int32_t(i);
  }
  return -1;
}

void TDataTables::DoDataChanged(TDataTableChangeMode ChangeMode, int32_t TCount, TDataTable* ADataTable,
                                int32_t TIndex) {
  // Inside a bracket even the flag is left alone; the closing EndUpdate sets it. Outside a bracket
  // the flag is set even when no callback listens.
  if (FUpdateCount != 0) return;
  FDataChanged = true;
  if (!FOnDataChanged) return;
  // The position is looked up in the table's own container, which for a
  // forwarded notification is this one.
  if (ADataTable != nullptr && TIndex == -1) {
    TIndex = ADataTable->FParent != nullptr ? ADataTable->FParent->IndexOf(ADataTable) : -1;
  }
  CallIfSet(FOnDataChanged, *this, ChangeMode, TCount, ADataTable, TIndex);
}

}  // namespace vo
