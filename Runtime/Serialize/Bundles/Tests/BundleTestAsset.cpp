/*
 * Transfers the base class's fields before m_Value, the order in which SerializedFileBytes writes
 * an asset's bytes.
 */
#include "Runtime/Serialize/Bundles/Tests/BundleTestAsset.h"

namespace bundle_test
{
template <class TransferFunction>
void BundleTestAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Value, "m_Value");
}
TALVO_IMPLEMENT_OBJECT_SERIALIZE(BundleTestAsset)
} // namespace bundle_test
