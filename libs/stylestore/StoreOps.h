// The exports' bodies; Exports.cpp calls them under the store lock.
#pragma once
#include "Stylvault.h"

namespace stylvault {

// Declares the operations on the store in three groups: the first takes in dates, lists, records
// and data, the second reads styles and lists out, and the third handles store ids and local
// styles.
int GetUpdateDate(int which);
int SetUpdateDate(int which, int date);
int UpdateIDlist(int count, const CatalogueUpdate* updates, int* outCount, int32_t* outIds);
int UpdateDetail(int id, uint8_t* info);
int UpdateData(int id, int length, const void* data);
int UpdateRecomlist(int count, const int32_t* ids, int* outCount, int32_t* outIds);
int UpdateSharelist(int count, const ShareUpdate* updates, int* outCount, int32_t* outIds);
int UpdateShare(int id, uint8_t* record);

int GetInfo(int kind, int id, tagProStyle* out);
int GetData(int kind, int id, int* length, uint8_t* buffer);
int GetAutoDownloadStyle(int which);
// With a null array the list queries only count the matches; otherwise count holds the array's
// capacity on entry and the number of filled entries on return.
int GetOriginInfos(int meter, int* count, tagProStyle* array);
int GetRecomIDs(int meter, int* count, int32_t* ids);
int GetShareInfos(int meter, int* count, tagProStyle* array);
int GetLocalInfos(int meter, int* count, tagProStyle* array);

int GetStoreIDs(int flag, int meter, int* count, StyleRef* array);
int AddStoreStyle(int flag, int kind, int id);
int DeleteStoreStyle(int flag, int kind, int id);
int GetNextLocalID();
int SaveLocalStyle(tagProStyle* style, int length, const void* data);
int ChangeLocalStyle(tagProStyle* style);
int DeleteLocalStyle(int kind, int id);

}  // namespace stylvault
