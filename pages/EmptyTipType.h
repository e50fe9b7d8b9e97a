#pragma once

// The kinds of placeholder a page shows instead of its content.
enum class EmptyTipType {
    EMPTYTYPE_NO_DATA,
    EMPTYTYPE_NO_NETWORK,
    EMPTYTYPE_ANOMALY_NETWORK,
    EMPTYTYPE_RECHARGE_NO_OPEN,
};
