#pragma once

#include "core/net/endpoint.h"

// The gym's members with their medical certificates, and with their membership cards.
inline constexpr Endpoint kStaffMembersTesseramento{.path = "/api/staff/members/tesseramento",
                                                    .keep = Endpoint::memory};
inline constexpr Endpoint kStaffMembersDocuments{.path = "/api/staff/members/documents",
                                                 .keep = Endpoint::memory};
